// Both editors in one page: Corvane's note editor as the Markdown view sets it
// up (live mode, every extension, the document model attached) and a bare
// CodeMirror editor with the stock Markdown language, timed on the same notes.
// Outside the workspaces, libraries are reached in web/node_modules directly.
import { basicSetup } from "../../../web/node_modules/codemirror";
import { markdown } from "../../../web/node_modules/@codemirror/lang-markdown";
import { EditorView, type ViewUpdate } from "../../../web/node_modules/@codemirror/view";
import { MemoryVaultFs } from "../../../web/shared-types/src/index";
import { createVaultEngine } from "../../../web/vault-engine/src/index";
import { acquireNoteDocument, type DocumentViewer } from "../../../web/app/src/document/index";
import { createEditorEnvironment, createNoteEditor, DEFAULT_EDITOR_OPTIONS } from "../../../web/app/src/editor/index";
import { htmlToMarkdown } from "../../../web/app/src/paste/index";
import { generateHtmlPage } from "./htmlPage";
import { generateNotes } from "./notes";

type Kind = "corvane" | "bare";
type Note = "big.md" | "lines.md" | "heavy.md";

interface Mounted {
  view: EditorView;
  onUpdate: ((update: ViewUpdate) => void) | null;
  destroy(): void;
}

const notes = generateNotes();
const NOTE_TEXT: Record<Note, string> = { "big.md": notes.big, "lines.md": notes.lines, "heavy.md": notes.heavy };
const host = document.getElementById("host")!;
const fs = new MemoryVaultFs({ "big.md": notes.big, "lines.md": notes.lines, "heavy.md": notes.heavy, "Other.md": "# Other\n" });
const engine = createVaultEngine({ fs, name: "Bench" });
let mounted: Mounted | null = null;

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

async function mount(kind: Kind, note: Note): Promise<Mounted> {
  if (kind === "bare") {
    const record: Mounted = { view: null as unknown as EditorView, onUpdate: null, destroy: () => record.view.destroy() };
    record.view = new EditorView({
      parent: host,
      doc: NOTE_TEXT[note],
      extensions: [basicSetup, markdown(), EditorView.updateListener.of((update) => record.onUpdate?.(update))],
    });
    return record;
  }
  const { model, release } = acquireNoteDocument(engine, note, 800);
  await model.ensureLoaded();
  const environment = createEditorEnvironment({ vault: engine, getPath: () => model.path, openLink: () => undefined, openExternal: () => undefined });
  const record: Mounted = { view: null as unknown as EditorView, onUpdate: null, destroy: () => undefined };
  const viewer: DocumentViewer = { id: "bench", apply: (changes) => handle.applyRemote(changes) };
  const handle = createNoteEditor({
    parent: host,
    text: model.text,
    lineEnding: model.eol,
    environment,
    mode: "live",
    options: DEFAULT_EDITOR_OPTIONS,
    onUserChange: (update) => model.applyLocal(viewer, update.changes),
    onUpdate: (update) => record.onUpdate?.(update),
  });
  const detach = model.attach(viewer);
  record.view = handle.view;
  record.destroy = () => {
    detach();
    handle.destroy();
    void release();
  };
  return record;
}

declare global {
  interface Window {
    benchReady: boolean;
    /** Milliseconds from creating the editor to its first screen drawn. */
    timeOpen(kind: Kind, note: Note): Promise<number>;
    /** Mounts an editor and puts the cursor mid-document. */
    prepare(kind: Kind, note: Note): Promise<void>;
    /** Arms the timing of the next key press; `lastKeyMs` answers it. */
    armKey(): void;
    lastKeyMs(): Promise<number>;
    /** Milliseconds from one scroll step to its new lines drawn. */
    timeScroll(): number;
    unmount(): void;
    /** Starts recording the page's frames; `stopFrames` answers the longest and how many took over `limitMs`. */
    recordFrames(): void;
    stopFrames(limitMs: number): { longestMs: number; over: number; frames: number; causes: string[] };
    /** Milliseconds to convert the seeded page to Markdown ("corvane") or only to parse it ("bare"). */
    timeHtml(kind: Kind): number;
  }
}

const htmlPage = generateHtmlPage();

window.timeHtml = (kind) => {
  const start = performance.now();
  if (kind === "corvane") htmlToMarkdown(htmlPage);
  else new DOMParser().parseFromString(htmlPage, "text/html");
  return performance.now() - start;
};

window.timeOpen = async (kind, note) => {
  window.unmount();
  const start = performance.now();
  mounted = await mount(kind, note);
  await nextFrame();
  return performance.now() - start;
};

window.prepare = async (kind, note) => {
  window.unmount();
  mounted = await mount(kind, note);
  const view = mounted.view;
  const middle = view.state.doc.line(Math.floor(view.state.doc.lines / 2)).to;
  view.dispatch({ selection: { anchor: middle }, effects: EditorView.scrollIntoView(middle, { y: "center" }) });
  view.focus();
  await nextFrame();
  await nextFrame();
};

let keyStart = 0;
let keyEnd: Promise<number> = Promise.resolve(0);

window.armKey = () => {
  const view = mounted!.view;
  keyEnd = new Promise((resolve) => {
    mounted!.onUpdate = (update) => {
      if (!update.docChanged) return;
      mounted!.onUpdate = null;
      resolve(performance.now() - keyStart);
    };
  });
  view.contentDOM.addEventListener("keydown", () => (keyStart = performance.now()), { once: true, capture: true });
};

window.lastKeyMs = () => keyEnd;

window.timeScroll = () => {
  const view = mounted!.view;
  let drawn = 0;
  mounted!.onUpdate = (update) => {
    if (update.viewportChanged && drawn === 0) drawn = performance.now();
  };
  const start = performance.now();
  view.scrollDOM.scrollTop += view.scrollDOM.clientHeight * 2;
  // Measure now rather than on the next frame, so the figure is the editor's work.
  (view as unknown as { measure(): void }).measure();
  mounted!.onUpdate = null;
  return (drawn || performance.now()) - start;
};

let frameLengths: number[] = [];
let frameCauses: string[] = [];
let frameObserver: PerformanceObserver | null = null;

window.recordFrames = () => {
  frameLengths = [];
  frameCauses = [];
  // Long animation frames cover the script, style and layout work of a frame, whatever started it.
  frameObserver = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) noteFrame(entry);
  });
  frameObserver.observe({ type: "long-animation-frame" });
};

interface FrameScript {
  invoker: string;
  duration: number;
}

/** Keeps a long frame's length and, for the longer ones, the scripts that took most of it. */
function noteFrame(entry: PerformanceEntry): void {
  frameLengths.push(entry.duration);
  const scripts = ((entry as unknown as { scripts?: FrameScript[] }).scripts ?? []).slice().sort((a, b) => b.duration - a.duration);
  const style = (entry as unknown as { styleAndLayoutStart?: number }).styleAndLayoutStart ?? 0;
  const layoutMs = style > 0 ? entry.startTime + entry.duration - style : 0;
  frameCauses.push(`${entry.duration.toFixed(0)} ms (style and layout ${layoutMs.toFixed(0)} ms): ${scripts.slice(0, 3).map((script) => `${script.invoker}/${(script as unknown as { sourceFunctionName?: string }).sourceFunctionName ?? ""} ${script.duration.toFixed(0)} ms`).join(", ")}`);
}

window.stopFrames = (limitMs) => {
  for (const entry of frameObserver?.takeRecords() ?? []) noteFrame(entry);
  frameObserver?.disconnect();
  frameObserver = null;
  const causes = frameCauses.filter((_cause, index) => frameLengths[index] > limitMs);
  return { longestMs: Math.max(0, ...frameLengths), over: causes.length, frames: frameLengths.length, causes };
};

window.unmount = () => {
  mounted?.destroy();
  mounted = null;
  host.textContent = "";
};

void engine.open().then(() => {
  window.benchReady = true;
});
