import { ChangeSet, Text } from "@codemirror/state";
import { registerUnsavedTextSource } from "@corvane/core";
import { normaliseLineEndings, type LineEnding } from "./lineEndings";
import { minimalTextChange } from "./minimalTextChange";
import { NoteDocumentController, type DocumentVault, type NoteDocumentControllerOptions, type ReplaceOrigin } from "./noteDocumentController";

/** An editor pane showing a document: it receives the changes it did not make itself. */
export interface DocumentViewer {
  readonly id: string;
  /** Applies changes to the pane without counting them as user edits. Origins: "sync", "resync" or a `ReplaceOrigin`. */
  apply(changes: ChangeSet, origin: ViewerOrigin): void;
}

/** Why a pane receives changes: another pane's edit, a realignment after drift, or a replacement. */
export type ViewerOrigin = "sync" | "resync" | ReplaceOrigin;

/** What a model is built from: the controller's options without the host and the path-change callback. */
export interface NoteDocumentModelOptions extends Omit<NoteDocumentControllerOptions, "host" | "onPathChange"> {
  /** Called after the note moved, so registries can re-key the model. */
  onRekey?: (model: NoteDocumentModel, oldPath: string, newPath: string) => void;
}

let nextModelNumber = 1;
const DRIFT_WARNING = "[corvane] editor document drifted from its model; resynchronising";

/**
 * The one text of an open note, whatever number of panes show it: the lines,
 * the line ending they are written with, and the controller that saves them.
 */
export class NoteDocumentModel {
  /** Changes when the model is another one, so panes know to rebuild. */
  readonly id = `doc-${nextModelNumber++}`;
  readonly controller: NoteDocumentController;
  /** The engine the note belongs to. */
  readonly vault: DocumentVault;
  /** The line ending used when the text is serialised. */
  eol: LineEnding = "\n";
  /** Holders counted by the registry. */
  refs = 0;
  private doc: Text = Text.empty;
  private readonly viewers = new Set<DocumentViewer>();
  private readonly textListeners = new Set<() => void>();
  private loadPromise: Promise<void> | null = null;
  private readonly unregisterUnsaved: () => void;

  constructor(options: NoteDocumentModelOptions) {
    const { onRekey, ...controllerOptions } = options;
    this.vault = options.vault;
    this.controller = new NoteDocumentController({
      ...controllerOptions,
      host: { getText: () => this.serialize(), replaceText: (text, origin) => this.replaceContent(text, origin) },
      onPathChange: (oldPath, newPath) => onRekey?.(this, oldPath, newPath),
    });
    const controller = this.controller;
    this.unregisterUnsaved = registerUnsavedTextSource({
      vault: options.vault,
      unsavedPaths: () => (controller.isDirty ? [controller.currentPath] : []),
    });
  }

  /** The note's current vault path. */
  get path(): string {
    return this.controller.currentPath;
  }

  /** The text as the editor holds it: lines joined with "\n". */
  get text(): Text {
    return this.doc;
  }

  /** The text as it is written to the file: lines joined with the note's line ending. */
  serialize(): string {
    return this.doc.sliceString(0, this.doc.length, this.eol);
  }

  /** Starts loading once; answers that load ever after. */
  ensureLoaded(): Promise<void> {
    this.loadPromise ??= this.controller.load();
    return this.loadPromise;
  }

  /** Adds a pane; answers the function that removes it. */
  attach(viewer: DocumentViewer): () => void {
    this.viewers.add(viewer);
    return () => {
      this.viewers.delete(viewer);
    };
  }

  /** Adds a listener called after every text change; answers the function that removes it. */
  onTextChange(listener: () => void): () => void {
    this.textListeners.add(listener);
    return () => {
      this.textListeners.delete(listener);
    };
  }

  private notify(): void {
    for (const listener of [...this.textListeners]) listener();
  }

  /**
   * A user's change in one pane, as a change set over the whole text. A change
   * set made for another text is not applied: the pane gets the model's text
   * back at once, so it never shows text that would not be saved.
   */
  applyLocal(source: DocumentViewer, changes: ChangeSet): void {
    if (changes.length !== this.doc.length) {
      console.warn(DRIFT_WARNING);
      source.apply(ChangeSet.of({ from: 0, to: changes.newLength, insert: this.doc }, changes.newLength), "resync");
      return;
    }
    this.doc = changes.apply(this.doc);
    for (const viewer of this.viewers) if (viewer !== source) viewer.apply(changes, "sync");
    this.controller.localEdit();
    this.notify();
  }

  /**
   * Replaces the text from outside the panes (load, reload, resolution,
   * recovery) by the smallest single change, so cursors elsewhere survive.
   * Never counts as a local edit.
   */
  replaceContent(text: string, origin: ReplaceOrigin): void {
    const normal = normaliseLineEndings(text);
    this.eol = normal.eol;
    const change = minimalTextChange(this.doc.toString(), normal.text);
    if (change === null) return;
    const changes = ChangeSet.of(change, this.doc.length);
    this.doc = changes.apply(this.doc);
    for (const viewer of this.viewers) viewer.apply(changes, origin);
    this.notify();
  }

  /** Disposes the controller and leaves the registry of unsaved text. */
  async dispose(): Promise<void> {
    await this.controller.dispose();
    this.unregisterUnsaved();
    this.viewers.clear();
    this.textListeners.clear();
  }
}
