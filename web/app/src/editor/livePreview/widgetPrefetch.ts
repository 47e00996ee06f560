// Rendering the tables and formulas just beyond the drawn lines while the page
// is idle. Their content is kept per source (widgetContent), so a scroll that
// brings them into view copies nodes instead of rendering and sanitising while
// the frame waits.
import type { EditorState } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { environmentOf } from "../environment";
import { liveDecorationField } from "./liveDecorationField";
import { LIVE_PREVIEW_MAX_CHARS } from "./decorations";
import { MathWidget, TableWidget } from "./widgets";
import { mathContent, tableContent } from "./widgetContent";

/** How many lines before and after the drawn ones are rendered ahead: a few screens. */
export const PREFETCH_LINES = 200;
/** How long one idle step may take at most when the page gives it no deadline. */
const STEP_MS = 8;
const IDLE_TIMEOUT_MS = 300;
/** How many rendered sources are remembered as done before the list starts again. */
const DONE_LIMIT = 500;

interface Job {
  readonly key: string;
  run(): void;
}

/** Blocks whose text holds no inline formula the live preview draws. */
const WITHOUT_INLINE_MATH = new Set(["FencedCode", "CodeBlock", "MathBlock", "Table", "Frontmatter", "HTMLBlock", "InlineCode", "Comment"]);

/**
 * The renderings the lines around [from, to] need that `done` does not hold:
 * tables and formulas of up to `PREFETCH_LINES` lines after, then before.
 */
export function prefetchJobs(state: EditorState, from: number, to: number, done: ReadonlySet<string>): Job[] {
  if (state.doc.length > LIVE_PREVIEW_MAX_CHARS) return [];
  const doc = state.doc;
  const after = { from: to, to: doc.line(Math.min(doc.lines, doc.lineAt(to).number + PREFETCH_LINES)).to };
  const before = { from: doc.line(Math.max(1, doc.lineAt(from).number - PREFETCH_LINES)).from, to: from };
  const environment = environmentOf(state);
  const exists = (target: string) => environment.resolve(target).exists;
  const jobs: Job[] = [];
  const listed = new Set<string>();
  const add = (key: string, run: () => void) => {
    if (done.has(key) || listed.has(key)) return;
    listed.add(key);
    jobs.push({ key, run });
  };
  const blocks = state.field(liveDecorationField, false)?.decorations;
  const tree = syntaxTree(state);
  for (const span of [after, before]) {
    if (span.to <= span.from) continue;
    blocks?.between(span.from, span.to, (rangeFrom, rangeTo, decoration) => {
      const widget: unknown = decoration.spec.widget;
      if (rangeFrom >= span.to || rangeTo <= span.from) return;
      if (widget instanceof TableWidget) add("T" + widget.source, () => void tableContent(widget.source, exists));
      else if (widget instanceof MathWidget) add((widget.block ? "D" : "I") + widget.tex, () => void mathContent(widget.tex, widget.block));
    });
    tree.iterate({
      from: span.from,
      to: Math.min(span.to, tree.length),
      enter: (node) => {
        if (node.name !== "InlineMath") return !WITHOUT_INLINE_MATH.has(node.name);
        const marks = node.node.getChildren("InlineMathMark");
        const tex = marks.length === 2 ? doc.sliceString(marks[0].to, marks[1].from).trim() : "";
        if (tex !== "") add("I" + tex, () => void mathContent(tex, false));
        return false;
      },
    });
  }
  return jobs;
}

function whenIdle(run: (deadline: () => number) => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback((deadline) => run(() => deadline.timeRemaining()), { timeout: IDLE_TIMEOUT_MS });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(() => {
    const start = performance.now();
    run(() => STEP_MS - (performance.now() - start));
  }, 0);
  return () => clearTimeout(handle);
}

/** Renders ahead, in idle steps, what the lines around the drawn ones will show when scrolled to. */
export const widgetPrefetch = ViewPlugin.fromClass(
  class {
    private cancel: (() => void) | null = null;
    private readonly done = new Set<string>();
    constructor(readonly view: EditorView) {
      this.schedule();
    }
    update(update: ViewUpdate) {
      // A key changes what is on screen, drawn at once; the lines around change with scrolling and the parser's progress.
      const blocksMoved = !update.docChanged && update.startState.field(liveDecorationField, false) !== update.state.field(liveDecorationField, false);
      if (update.viewportChanged || blocksMoved) this.schedule();
    }
    private schedule() {
      this.cancel?.();
      this.cancel = whenIdle((remaining) => {
        this.cancel = null;
        if (this.done.size > DONE_LIMIT) this.done.clear();
        const { from, to } = this.view.viewport;
        const jobs = prefetchJobs(this.view.state, from, to, this.done);
        this.runJobs(jobs, remaining);
      });
    }
    private runJobs(jobs: Job[], remaining: () => number) {
      while (jobs.length > 0 && remaining() > 1) {
        const job = jobs.shift()!;
        this.done.add(job.key);
        job.run();
      }
      if (jobs.length === 0) return;
      this.cancel = whenIdle((next) => {
        this.cancel = null;
        this.runJobs(jobs, next);
      });
    }
    destroy() {
      this.cancel?.();
      this.cancel = null;
    }
  },
);
