import { vi } from "vitest";
import { ChangeSet, type Text } from "@codemirror/state";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { TestVaultFs } from "../../vault-engine/test/engineFixtures";
import { acquireNoteDocument, type DocumentViewer, type NoteDocumentHandle, type NoteDocumentModel, type ViewerOrigin } from "../src/document";

/** Where the clock of a document test starts (local time 10:00 in UTC). */
export const DOCUMENT_TEST_START = Date.UTC(2024, 4, 1, 10, 0, 0);

/** Fake timers and a fake wall clock, which the engine and the documents read. */
export function useDocumentTimers(): void {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(DOCUMENT_TEST_START);
}

/** An open engine over a test vault whose outside changes the test reports, on the fake clock. */
export async function openDocumentVault(files: Record<string, string>): Promise<{ fs: TestVaultFs; engine: VaultEngine }> {
  const now = () => Date.now();
  const fs = new TestVaultFs(files, now);
  const engine = createVaultEngine({ fs, name: "Documents", now, monotonic: now });
  await engine.open();
  await vi.advanceTimersByTimeAsync(100);
  return { fs, engine };
}

/** An editor pane stand-in: its own copy of the text, kept in step through the model. */
export class TestPane implements DocumentViewer {
  private static count = 0;
  readonly id = `pane-${++TestPane.count}`;
  doc: Text;
  readonly received: ViewerOrigin[] = [];
  private readonly detach: () => void;

  constructor(readonly model: NoteDocumentModel) {
    this.doc = model.text;
    this.detach = model.attach(this);
  }

  apply(changes: ChangeSet, origin: ViewerOrigin): void {
    this.doc = changes.apply(this.doc);
    this.received.push(origin);
  }

  /** Types `insert` over [from, to) as a user edit. */
  type(insert: string, from = this.doc.length, to = from): void {
    const changes = ChangeSet.of({ from, to, insert }, this.doc.length);
    this.doc = changes.apply(this.doc);
    this.model.applyLocal(this, changes);
  }

  /** Replaces the whole text as a user edit. */
  setText(text: string): void {
    this.type(text, 0, this.doc.length);
  }

  close(): void {
    this.detach();
  }
}

/** A loaded document of `path` with one pane; `delay` is the autosave delay. */
export async function openDocument(engine: VaultEngine, path: string, delay: number | (() => number) = 800): Promise<NoteDocumentHandle & { pane: TestPane }> {
  const handle = acquireNoteDocument(engine, path, delay, { now: () => Date.now() });
  await handle.model.ensureLoaded();
  return { ...handle, pane: new TestPane(handle.model) };
}

/** Lets every timer due in `ms` run, with the promises they start. */
export async function elapse(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
}
