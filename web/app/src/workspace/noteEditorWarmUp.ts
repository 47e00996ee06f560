/**
 * The note editor's first run, done while the vault list shows. The page
 * compiles a function the first time it runs, and the first note editor runs
 * a great deal of code for the first time: its state, its extensions, the
 * Markdown parse, the live preview's decorations, its drawing and measuring,
 * and the first styling of its parts. Left to the first note a vault opens,
 * all of it lands in one task just after the workspace is drawn and holds
 * the frames for a tenth of a second or more. Here it runs ahead, in steps of
 * their own, on an editor nobody sees, which is then taken down: the note's
 * own editor finds that code compiled.
 */
import { createNoteEditor, createNoteEditorState, DEFAULT_EDITOR_OPTIONS, EMPTY_ENVIRONMENT, type NoteEditorHandle } from "../editor";

/**
 * A short note with the constructs the live preview draws in a note's opening
 * lines. No fenced code: its first block loads the list of code languages,
 * which waits for a note that has one.
 */
export const WARM_UP_TEXT = [
  "---",
  "tags: [start]",
  "---",
  "# A heading",
  "",
  "Some **bold**, *italic*, ~~struck~~ and `code` text, a [[link]], a [link](https://example.com) and a #tag.",
  "",
  "- a list item",
  "- [ ] a task",
  "1. a numbered item",
  "",
  "> a quote",
  "",
].join("\n");

/** The class of the element the unseen editor is drawn in. */
export const WARM_UP_HOST_CLASS = "sh-editor-warm-up";

/** The page's marks of the warm-up's start and of its end (not marked when a step failed). */
export const WARM_UP_MARKS = { start: "corvane:editor-warm-up", end: "corvane:editor-warmed" } as const;

/** Runs a step in a task of its own, after what the page has queued (a click among it). */
export type StepScheduler = (step: () => void) => void;

const nextTask: StepScheduler = (step) => {
  setTimeout(step, 0);
};

/**
 * Runs the warm-up in three tasks: the editor's state, then an editor drawn
 * in an unseen element of the page, then, once a frame has measured it, its
 * removal. Answers a promise that settles when it is done; a step that fails
 * ends it quietly (the note's own editor then simply starts cold).
 */
export function warmUpNoteEditor(schedule: StepScheduler = nextTask): Promise<void> {
  return new Promise((done) => {
    let host: HTMLElement | null = null;
    let editor: NoteEditorHandle | null = null;
    const config = { text: WARM_UP_TEXT, lineEnding: "\n" as const, environment: EMPTY_ENVIRONMENT, mode: "live" as const, options: DEFAULT_EDITOR_OPTIONS };
    let failed = false;
    const finish = () => {
      try {
        editor?.destroy();
      } catch {
        // an editor that fails to go leaves nothing the page uses
      }
      host?.remove();
      if (!failed) performance.mark(WARM_UP_MARKS.end);
      done();
    };
    const guarded = (step: () => void, then: () => void) => () => {
      try {
        step();
      } catch {
        failed = true;
        finish();
        return;
      }
      then();
    };
    // The editor measures itself in the next frame: it is taken down after that.
    const afterFrame = () => {
      if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => schedule(finish));
      else schedule(finish);
    };
    const draw = guarded(() => {
      host = document.createElement("div");
      host.className = WARM_UP_HOST_CLASS;
      host.setAttribute("aria-hidden", "true");
      host.inert = true;
      document.body.appendChild(host);
      editor = createNoteEditor({ parent: host, ...config });
    }, afterFrame);
    performance.mark(WARM_UP_MARKS.start);
    schedule(guarded(() => void createNoteEditorState(config), () => schedule(draw)));
  });
}

let started = false;

/** Starts the warm-up once per page; later calls do nothing. */
export function warmUpNoteEditorOnce(schedule: StepScheduler = nextTask): void {
  if (started || typeof document === "undefined") return;
  started = true;
  void warmUpNoteEditor(schedule);
}
