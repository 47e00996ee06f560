import { redo, undo } from "@codemirror/commands";
import { EditorView, type ViewUpdate } from "@codemirror/view";
import {
  clearLeafEditorState,
  externalOpener,
  modalDialogs,
  mountNoteEmbed,
  openLinkTarget,
  sendEditorHeading,
  setLeafEditorState,
  uiStore,
  useSettingsValue,
  type LinkTarget,
  type SessionContext,
  type ViewStateRecord,
} from "@corvane/core";
import { stemName, parentPath, toVaultError } from "@corvane/shared-types";
import { DropdownMenu, IconButton, type MenuEntry } from "@corvane/ui";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { resolutionNotice, saveStatusLabel, type ConflictChoice, type DocumentViewer, type NoteDocumentModel, type NoteDocumentState } from "../document";
import { createEditorEnvironment, createNoteEditor, flashLine, installEditorChords, loadMathStyles, openFind, refreshPreview, registerActiveEditor, registerEditorCommands, type EditorMode, type NoteEditorHandle } from "../editor";
import { attachFiles } from "../paste";
import { useUiState } from "../palette/useUiState";
import { openFileRecovery, fileRecoveryOffered } from "../panels/fileRecovery/fileRecoveryView";
import { PropertiesPanel } from "../properties";
import { DocumentBanners } from "./DocumentBanners";
import { bodyCounts, cursorStatus } from "./editorStatus";
import { editorMayTakeFocus } from "./editorFocus";
import { createHoverPreview } from "./hoverPreview";
import { insertAtCursor } from "./insertAtCursor";
import { MobileToolbar } from "./MobileToolbar";
import { registerLeafCommandHandler } from "./leafCommandHandlers";
import { navigationTargetOf, targetLine, type NavigationTarget } from "./navigationTarget";
import { NoteTitleInput } from "./NoteTitleInput";
import { effectiveMode, initialEditingMode } from "./paneModes";
import { editorOptionsFor, paneStyle } from "./paneSettings";
import { ReadingPane } from "./ReadingPane";
import { revealInReading } from "./readingTargets";
import { toggledTaskLine } from "./taskToggle";

/** Props of `MarkdownPane`. */
export interface MarkdownPaneProps {
  readonly ctx: SessionContext;
  readonly leafId: string;
  readonly leafState: ViewStateRecord;
  readonly setLeafState: (patch: Record<string, unknown>) => void;
  readonly active: boolean;
  readonly model: NoteDocumentModel;
  readonly docState: NoteDocumentState;
}

/** Word counts are refreshed this long after the text last changed. */
export const COUNT_DELAY_MS = 300;
/** The scroll position is stored this long after scrolling stops. */
export const SCROLL_SAVE_DELAY_MS = 700;
/** The live preview re-checks link targets this long after the index last changed. */
export const LIVE_REFRESH_DELAY_MS = 250;
/** The navigated-to line keeps this much room above it. */
const TARGET_MARGIN_PX = 90;
/** How long the copied-link notice stays. */
const COPIED_NOTICE_MS = 2_000;
/** How long a conflict-copy notice stays. */
const COPY_NOTICE_MS = 7_000;
const SCROLL_DECIMALS = 1_000;
const FILE_PICKER_TYPES = "image/*,application/pdf,audio/*,video/*";

interface CapturedScroll {
  readonly ratio: number;
  readonly topPos: number | null;
}

const scrollRatio = (page: HTMLElement): number => page.scrollTop / Math.max(1, page.scrollHeight - page.clientHeight);
const applyRatio = (page: HTMLElement, ratio: number): void => {
  page.scrollTop = ratio * Math.max(0, page.scrollHeight - page.clientHeight);
};
const nextFrame = (run: () => void): void => {
  requestAnimationFrame(() => run());
};

const isTextField = (target: EventTarget | null): boolean => target instanceof HTMLElement && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable);

function errorMessage(error: unknown): string {
  return toVaultError(error).message;
}

/** One note shown in a leaf: header, banners, title, properties, editor and reading view. */
export function MarkdownPane({ ctx, leafId, leafState, setLeafState, active, model, docState }: MarkdownPaneProps) {
  const settings = useSettingsValue(ctx);
  const defaultMode = settings.editor.defaultMode;
  const mobileLayout = useUiState(uiStore, (state) => state.mobileLayout);
  const mode = effectiveMode(leafState.mode, defaultMode);
  const [sourceFrontmatter, setSourceFrontmatter] = useState(false);
  const [editor, setEditor] = useState<NoteEditorHandle | null>(null);
  const [pending, setPending] = useState<NavigationTarget | null>(null);
  const [readingRenders, setReadingRenders] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const pageRef = useRef<HTMLDivElement>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const readingRef = useRef<HTMLDivElement>(null);
  const pickerRef = useRef<HTMLInputElement>(null);
  const lastEditing = useRef<Exclude<EditorMode, "reading">>(mode === "reading" ? initialEditingMode(defaultMode) : mode);
  const captured = useRef<CapturedScroll | null>(null);
  const latest = useRef({ mode, active, settings, leafState, setLeafState });
  latest.current = { mode, active, settings, leafState, setLeafState };
  if (mode !== "reading") lastEditing.current = mode;
  const path = docState.path;

  const linkContext = useMemo(() => ({ vault: ctx.vault, workspace: ctx.workspace, notices: ctx.notices as { show(message: string, options: { kind: "info" | "success" | "warning" | "error" }): void } }), [ctx]);
  const openExternalLink = useMemo(() => externalOpener(linkContext), [linkContext]);
  const openLink = useCallback(
    (link: LinkTarget, options: { newTab?: boolean; split?: boolean | "right" }) =>
      void openLinkTarget(linkContext, model.path, link, { newTab: options.newTab === true, split: options.split === true || options.split === "right" }),
    [linkContext, model],
  );
  const hover = useMemo(
    () =>
      createHoverPreview(
        () => !ctx.platform.isMobile,
        () => model.path,
        () => ({
          vault: ctx.vault,
          strictLineBreaks: latest.current.settings.editor.strictLineBreaks,
          handlers: { openLink: (link, options) => openLink(link, options), openExternal: openExternalLink },
        }),
      ),
    [ctx, model, openLink, openExternalLink],
  );
  useEffect(() => () => hover.dispose(), [hover]);

  // ---- mode switching -------------------------------------------------------------

  const setMode = useCallback(
    (next: EditorMode) => {
      const current = latest.current.mode;
      if (next === current) return;
      const page = pageRef.current;
      if (page !== null) {
        let topPos: number | null = null;
        if (current !== "reading" && editor !== null) {
          const top = page.getBoundingClientRect().top;
          const rect = editor.view.contentDOM.getBoundingClientRect();
          topPos = editor.view.posAtCoords({ x: rect.left + 1, y: Math.max(top, rect.top) + 1 }, false);
        }
        captured.current = { ratio: scrollRatio(page), topPos };
      }
      void model.controller.flush().catch(() => undefined);
      latest.current.setLeafState({ mode: next });
    },
    [editor, model],
  );
  const toggleReading = useCallback(() => setMode(latest.current.mode === "reading" ? lastEditing.current : "reading"), [setMode]);

  // ---- the editor -------------------------------------------------------------------

  const onUpdate = useRef<(update: ViewUpdate) => void>(() => undefined);
  useEffect(() => {
    const host = hostRef.current;
    if (host === null) return;
    const start = latest.current;
    const environment = createEditorEnvironment({
      vault: ctx.vault,
      getPath: () => model.path,
      openLink: (link, options) => openLink(link, options),
      openExternal: (url) => void openExternalLink(url),
      showHover: (anchor, link) => hover.show(anchor, link),
      hideHover: () => hover.hide(),
      mountEmbed: (element, link, depth) => {
        // An embedded note may hold formulas: their stylesheet comes with the first embed.
        void loadMathStyles().catch(() => undefined);
        return mountNoteEmbed(element, {
          vault: ctx.vault,
          from: model.path,
          target: link.target,
          ...(link.subpath ? { subpath: link.subpath } : {}),
          depth,
          ancestors: [],
          strictLineBreaks: latest.current.settings.editor.strictLineBreaks,
          handlers: { openLink: (target, options) => openLink(target, options), openExternal: openExternalLink },
        });
      },
      isMobile: ctx.platform.isMobile,
    });
    let handle: NoteEditorHandle | null = null;
    const viewer: DocumentViewer = { id: `leaf-${leafId}`, apply: (changes) => handle?.applyRemote(changes) };
    handle = createNoteEditor({
      parent: host,
      text: model.text,
      lineEnding: model.eol,
      environment,
      mode: start.mode === "reading" ? lastEditing.current : start.mode,
      options: editorOptionsFor(start.settings, false),
      onUserChange: (update) => model.applyLocal(viewer, update.changes),
      onUpdate: (update) => onUpdate.current(update),
    });
    const created = handle;
    const detach = model.attach(viewer);
    const releaseCommands = registerEditorCommands({ commands: ctx.commands, activeLeafId: () => ctx.workspace.activeLeafId() });
    const unregisterEditor = registerActiveEditor({
      leafId,
      view: created.view,
      getMode: () => latest.current.mode,
      setMode: (next) => setModeRef.current(next),
      toggleReading: () => toggleReadingRef.current(),
      attachFiles: () => pickerRef.current?.click(),
    });
    const removeChords = installEditorChords(created.view, {
      matchEvent: (event) => ctx.commands.matchEvent(event),
      run: (id) => ctx.commands.run(id),
      noteUsed: (id) => uiStore.noteCommandUsed(id),
    });
    const unregisterInsert = registerLeafCommandHandler(leafId, (text, options) => {
      if (latest.current.mode === "reading") return false;
      insertAtCursor(created.view, text, options);
      return true;
    });
    setEditor(created);
    return () => {
      unregisterInsert();
      removeChords();
      unregisterEditor();
      releaseCommands();
      detach();
      created.destroy();
      setEditor(null);
    };
  }, [ctx, model, leafId, hover, openLink, openExternalLink]);

  const setModeRef = useRef(setMode);
  setModeRef.current = setMode;
  const toggleReadingRef = useRef(toggleReading);
  toggleReadingRef.current = toggleReading;

  // Settings and the pane's frontmatter choice re-apply in place.
  useEffect(() => {
    editor?.applySettings(editorOptionsFor(settings, sourceFrontmatter));
  }, [editor, settings, sourceFrontmatter]);

  // ---- status reporting ----------------------------------------------------------------

  const lastLine = useRef(-1);
  useEffect(() => {
    if (editor === null) return;
    let countTimer: ReturnType<typeof setTimeout> | null = null;
    setLeafEditorState(leafId, { ...bodyCounts(editor.view.state), ...cursorStatus(editor.view.state) });
    lastLine.current = editor.view.state.doc.lineAt(editor.view.state.selection.main.head).number - 1;
    onUpdate.current = (update) => {
      if (update.docChanged) {
        if (countTimer !== null) clearTimeout(countTimer);
        countTimer = setTimeout(() => {
          countTimer = null;
          setLeafEditorState(leafId, bodyCounts(editor.view.state));
        }, COUNT_DELAY_MS);
      }
      if (update.docChanged || update.selectionSet) {
        setLeafEditorState(leafId, cursorStatus(update.state));
        const line = update.state.doc.lineAt(update.state.selection.main.head).number - 1;
        if (line !== lastLine.current) {
          lastLine.current = line;
          if (latest.current.active && latest.current.mode !== "reading") sendEditorHeading(model.path, line);
        }
      }
    };
    return () => {
      onUpdate.current = () => undefined;
      if (countTimer !== null) clearTimeout(countTimer);
    };
  }, [editor, leafId, model]);

  // A conflict is reported as itself: nothing failed, the user has a choice to make.
  const reportedSaveState = docState.saveState;
  useEffect(() => {
    setLeafEditorState(leafId, { mode, saveState: reportedSaveState, ...(editor !== null ? cursorStatus(editor.view.state) : {}) });
  }, [leafId, mode, reportedSaveState, editor]);
  useEffect(() => () => clearLeafEditorState(leafId), [leafId]);

  // The active pane tells the panels which line its cursor is on.
  useEffect(() => {
    if (editor === null || !active || mode === "reading") return;
    sendEditorHeading(model.path, editor.view.state.doc.lineAt(editor.view.state.selection.main.head).number - 1);
  }, [editor, active, mode, model]);

  // ---- the mode taking effect ------------------------------------------------------

  useEffect(() => {
    if (editor === null) return;
    if (mode !== "reading") editor.setMode(mode);
    const capture = captured.current;
    const page = pageRef.current;
    if (mode !== "reading" && capture !== null) {
      captured.current = null;
      nextFrame(() => {
        if (!editor.view.dom.isConnected) return;
        if (capture.topPos !== null) editor.view.dispatch({ effects: EditorView.scrollIntoView(capture.topPos, { y: "start" }) });
        else if (page !== null) applyRatio(page, capture.ratio);
      });
    }
  }, [editor, mode]);

  // The active pane's editor takes the keyboard focus, also after each mode switch. When the editor
  // has just appeared or the pane has just become active, it leaves a focus that went elsewhere meanwhile.
  const focusSeen = useRef<{ editor: NoteEditorHandle | null; active: boolean }>({ editor: null, active: false });
  useEffect(() => {
    if (editor === null) return;
    const seen = focusSeen.current;
    focusSeen.current = { editor, active };
    if (!active || mode === "reading") return;
    const arrived = seen.editor !== editor || !seen.active;
    if (arrived && !editorMayTakeFocus(rootRef.current)) return;
    editor.view.focus();
  }, [editor, mode, active]);

  const onReadingRendered = useCallback(() => {
    const capture = captured.current;
    const page = pageRef.current;
    if (capture !== null && page !== null) {
      captured.current = null;
      applyRatio(page, capture.ratio);
    }
    setReadingRenders((count) => count + 1);
  }, []);

  // ---- navigation targets --------------------------------------------------------------

  useEffect(() => {
    const target = navigationTargetOf(leafState);
    if (target === null) return;
    setPending(target);
    setLeafState({ line: undefined, heading: undefined, block: undefined });
  }, [leafState, setLeafState]);

  useEffect(() => {
    if (pending === null || editor === null) return;
    const text = model.serialize();
    const line = targetLine(text, pending);
    if (line === null) {
      setPending(null);
      return;
    }
    if (mode === "reading") {
      const root = readingRef.current?.querySelector<HTMLElement>(".cr-reading");
      const page = pageRef.current;
      if (readingRenders === 0 || !root || page === null) return;
      revealInReading(root, page, pending, line, editor.view.state.doc.lines);
      setPending(null);
      return;
    }
    const view = editor.view;
    const number = Math.min(Math.max(1, line + 1), view.state.doc.lines);
    const at = view.state.doc.line(number).from;
    view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "start", yMargin: TARGET_MARGIN_PX }) });
    flashLine(view, at);
    setPending(null);
  }, [pending, editor, mode, readingRenders, model]);

  // ---- scroll persistence ------------------------------------------------------------------

  const restoredScroll = useRef(false);
  useEffect(() => {
    if (editor === null || restoredScroll.current) return;
    restoredScroll.current = true;
    const stored = latest.current.leafState.scroll;
    if (typeof stored !== "number" || !(stored > 0) || navigationTargetOf(latest.current.leafState) !== null || pending !== null) return;
    nextFrame(() =>
      nextFrame(() => {
        const page = pageRef.current;
        if (page !== null) applyRatio(page, stored);
      }),
    );
  }, [editor, pending]);

  useEffect(() => {
    const page = pageRef.current;
    if (page === null) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onScroll = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        const room = page.scrollHeight - page.clientHeight;
        const ratio = room > 0 ? Math.round((page.scrollTop / room) * SCROLL_DECIMALS) / SCROLL_DECIMALS : 0;
        latest.current.setLeafState({ scroll: ratio });
      }, SCROLL_SAVE_DELAY_MS);
    };
    page.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      page.removeEventListener("scroll", onScroll);
      if (timer !== null) clearTimeout(timer);
    };
  }, []);

  // ---- live refresh ------------------------------------------------------------------------

  useEffect(() => {
    if (editor === null) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const off = ctx.vault.events.on("index-updated", () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        if (latest.current.mode === "live" && editor.view.dom.isConnected) editor.view.dispatch({ effects: refreshPreview.of(null) });
      }, LIVE_REFRESH_DELAY_MS);
    });
    return () => {
      off();
      if (timer !== null) clearTimeout(timer);
    };
  }, [ctx, editor]);

  // ---- reading interactions ----------------------------------------------------------------

  const readingHandlers = useMemo(
    () => ({
      openLink,
      openExternal: openExternalLink,
      toggleTask: (line: number, checked: boolean) => {
        if (editor === null) return;
        const doc = editor.view.state.doc;
        if (line + 1 > doc.lines) return;
        const target = doc.line(line + 1);
        const next = toggledTaskLine(target.text, checked);
        if (next === null || next === target.text) return;
        editor.view.dispatch({ changes: { from: target.from, to: target.to, insert: next }, userEvent: "input.toggle-task" });
      },
      copyHeadingLink: (heading: string) => {
        const link = ctx.vault.formatLink(model.path, model.path, { subpath: { heading } });
        void navigator.clipboard
          ?.writeText(link)
          .then(() => ctx.notices.show("Link to heading copied", { kind: "success", durationMs: COPIED_NOTICE_MS }))
          .catch(() => undefined);
      },
      showHover: (anchor: Element, link: LinkTarget) => hover.show(anchor, link),
      hideHover: () => hover.hide(),
    }),
    [ctx, editor, hover, model, openLink, openExternalLink],
  );

  // In reading, Ctrl+Z and Ctrl+Shift+Z undo and redo the editor's changes (ticked tasks, mostly).
  useEffect(() => {
    if (editor === null || !active || mode !== "reading") return;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.defaultPrevented || isTextField(event.target)) return;
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== "z") return;
      event.preventDefault();
      if (event.shiftKey) redo(editor.view);
      else undo(editor.view);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [editor, active, mode]);

  // ---- commands of the header ----------------------------------------------------------------

  const resolve = (choice: ConflictChoice) => {
    void model.controller
      .resolveConflict(choice)
      .then((copy) => {
        if (copy === null) return;
        ctx.notices.show(resolutionNotice(choice, copy), { kind: "info", durationMs: COPY_NOTICE_MS });
        if (choice === "keep-both") ctx.workspace.openFile(copy, { newTab: true });
      })
      .catch((error: unknown) => ctx.notices.show(errorMessage(error), { kind: "error" }));
  };

  const closeLeaf = () => ctx.workspace.closeLeaf(leafId);

  const copyPath = () => {
    void navigator.clipboard?.writeText(model.path).catch(() => undefined);
  };

  const deleteNote = async () => {
    const confirmed = await modalDialogs.confirm({
      title: "Delete this note?",
      message: `"${stemName(model.path)}" will be moved to the vault trash. You can restore it from there.`,
      confirmLabel: "Move to trash",
      cancelLabel: "Cancel",
      destructive: true,
    });
    if (!confirmed) return;
    try {
      await model.controller.flush();
      await ctx.vault.trash(model.path);
      ctx.workspace.closeLeaf(leafId);
    } catch (error) {
      ctx.notices.show("Could not delete: " + errorMessage(error), { kind: "error" });
    }
  };

  const bookmarkCommand = ctx.commands
    .list()
    .find((command) => /^bookmarks?:/.test(command.id) && /bookmark/i.test(command.name) && /file|note|current|active/i.test(command.name));

  const menu: MenuEntry[] = [
    { id: "live", label: "Live Preview", icon: "edit", checkType: "radio", checked: mode === "live", onSelect: () => setMode("live") },
    { id: "source", label: "Source mode", icon: "code", checkType: "radio", checked: mode === "source", onSelect: () => setMode("source") },
    { id: "reading", label: "Reading view", icon: "book", checkType: "radio", checked: mode === "reading", onSelect: () => setMode("reading") },
    { type: "separator" },
    { id: "find", label: "Find in note", icon: "search", shortcut: "Mod+F", disabled: mode === "reading", onSelect: () => editor !== null && openFind(editor.view, false) },
    { id: "new-tab", label: "Open in new tab", icon: "plus", onSelect: () => ctx.workspace.openFile(model.path, { newTab: true }) },
    { id: "split", label: "Open to the right", icon: "split-right", onSelect: () => ctx.workspace.openFile(model.path, { split: "right" }) },
    { id: "copy-path", label: "Copy path", icon: "copy", onSelect: copyPath },
    ...(bookmarkCommand !== undefined ? [{ id: "bookmark", label: "Add bookmark", icon: "bookmark" as const, onSelect: () => void ctx.commands.run(bookmarkCommand.id) }] : []),
    ...(fileRecoveryOffered(settings) ? [{ id: "recovery", label: "Show file recovery", icon: "history" as const, onSelect: () => openFileRecovery(ctx.workspace, model.path) }] : []),
    { type: "separator" },
    { id: "delete", label: "Delete file", icon: "trash", danger: true, onSelect: () => void deleteNote() },
  ];

  const showPanel = settings.editor.showProperties === "visible" && !sourceFrontmatter && mode !== "source";
  const folder = parentPath(path);

  return (
    <div
      ref={rootRef}
      className="cr-md-view"
      data-mode={mode}
      data-mobile={ctx.platform.isMobile ? "true" : "false"}
      data-active={active ? "true" : "false"}
      style={paneStyle(settings)}
    >
      <header className="cr-md-header">
        <div className="cr-md-crumbs">
          {folder !== "" ? <span className="cr-md-crumb-folder">{folder.split("/").join(" / ") + " /"}</span> : null}
          <span className="cr-md-crumb-title">{stemName(path)}</span>
        </div>
        <span className="cr-md-save" data-state={docState.saveState} role="status" aria-live="polite">
          {saveStatusLabel(docState)}
        </span>
        <IconButton
          icon={mode === "reading" ? "edit" : "book"}
          size="sm"
          variant="ghost"
          aria-label={mode === "reading" ? "Switch to editing" : "Switch to Reading view"}
          shortcut="Mod+E"
          onClick={toggleReading}
        />
        <DropdownMenu items={menu} placement="bottom-end" aria-label="More options">
          <IconButton icon="more" size="sm" variant="ghost" aria-label="More options" />
        </DropdownMenu>
      </header>
      <DocumentBanners model={model} state={docState} onResolve={resolve} onClose={closeLeaf} />
      <div className="cr-md-scroll" ref={pageRef}>
        <div className="cr-md-page">
          <NoteTitleInput path={path} ctx={ctx} flush={() => model.controller.flush()} />
          {showPanel && editor !== null ? (
            <PropertiesPanel ctx={ctx} model={model} path={path} getView={() => editor.view} onEditAsSource={() => setSourceFrontmatter(true)} readOnly={false} />
          ) : null}
          {sourceFrontmatter && settings.editor.showProperties === "visible" && mode !== "source" ? (
            <button type="button" className="cr-props-restore" onClick={() => setSourceFrontmatter(false)}>
              Show properties panel
            </button>
          ) : null}
          <div className="cr-md-cm" ref={hostRef} hidden={mode === "reading"} />
          <div ref={readingRef}>
            <ReadingPane
              vault={ctx.vault}
              model={model}
              visible={mode === "reading"}
              strictLineBreaks={settings.editor.strictLineBreaks}
              handlers={readingHandlers}
              scroller={() => pageRef.current}
              onRendered={onReadingRendered}
            />
          </div>
        </div>
      </div>
      {(ctx.platform.isMobile || mobileLayout) && editor !== null && mode !== "reading" ? (
        <MobileToolbar view={editor.view} onAttach={() => pickerRef.current?.click()} />
      ) : null}
      <input
        ref={pickerRef}
        type="file"
        multiple
        accept={FILE_PICKER_TYPES}
        hidden
        tabIndex={-1}
        aria-hidden="true"
        onChange={(event) => {
          const files = [...(event.target.files ?? [])];
          event.target.value = "";
          if (files.length > 0 && editor !== null) void attachFiles(editor.view, files);
        }}
      />
    </div>
  );
}
