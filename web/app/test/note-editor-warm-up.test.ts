// @vitest-environment jsdom
// The note editor's run ahead of the first note: its steps each in a task of
// their own, the editor drawn unseen in the page, and nothing left behind.
import { afterEach, describe, expect, it, vi } from "vitest";
import * as editorModule from "../src/editor";
import { WARM_UP_HOST_CLASS, WARM_UP_MARKS, warmUpNoteEditor, type StepScheduler } from "../src/workspace/noteEditorWarmUp";
import { stubTextRects } from "./editor-fixtures";

vi.mock("../src/editor", async (original) => {
  const actual = await original<typeof import("../src/editor")>();
  return { ...actual, createNoteEditor: vi.fn(actual.createNoteEditor) };
});

stubTextRects();

/** A scheduler that holds each step until the test runs it. */
function heldSteps(): { schedule: StepScheduler; runNext(): void; readonly waiting: number } {
  const queue: (() => void)[] = [];
  return {
    schedule: (step) => void queue.push(step),
    runNext: () => {
      const step = queue.shift();
      if (step === undefined) throw new Error("no step waits");
      step();
    },
    get waiting() {
      return queue.length;
    },
  };
}

const nextFrame = () => new Promise((done) => requestAnimationFrame(() => done(undefined)));

afterEach(() => {
  performance.clearMarks();
  vi.mocked(editorModule.createNoteEditor).mockClear();
  document.body.replaceChildren();
});

describe("the note editor's warm-up", () => {
  it("builds the state, then draws an unseen editor, then takes it down after a frame, each in a task of its own", async () => {
    const steps = heldSteps();
    let settled = false;
    const finished = warmUpNoteEditor(steps.schedule).then(() => (settled = true));
    // Nothing runs in the caller's task.
    expect(steps.waiting).toBe(1);
    expect(document.body.children).toHaveLength(0);

    steps.runNext();
    expect(document.body.children).toHaveLength(0);
    expect(editorModule.createNoteEditor).not.toHaveBeenCalled();

    steps.runNext();
    const host = document.body.querySelector(`.${WARM_UP_HOST_CLASS}`) as HTMLElement;
    expect(host).not.toBeNull();
    expect(host.getAttribute("aria-hidden")).toBe("true");
    expect(host.inert).toBe(true);
    expect(host.querySelector(".cm-editor")).not.toBeNull();
    expect(host.querySelector(".cm-content")?.textContent).toContain("A heading");
    expect(host.contains(document.activeElement)).toBe(false);

    // Taken down only once a frame has gone by.
    expect(steps.waiting).toBe(0);
    await nextFrame();
    expect(steps.waiting).toBe(1);
    expect(settled).toBe(false);
    steps.runNext();
    await finished;
    expect(document.body.children).toHaveLength(0);
    expect(performance.getEntriesByName(WARM_UP_MARKS.end)).toHaveLength(1);
  });

  it("ends quietly when drawing fails: nothing is left in the page and no end is marked", async () => {
    vi.mocked(editorModule.createNoteEditor).mockImplementationOnce(() => {
      throw new Error("cannot draw");
    });
    const steps = heldSteps();
    const finished = warmUpNoteEditor(steps.schedule);
    steps.runNext();
    steps.runNext();
    await finished;
    expect(steps.waiting).toBe(0);
    expect(document.body.children).toHaveLength(0);
    expect(performance.getEntriesByName(WARM_UP_MARKS.start)).toHaveLength(1);
    expect(performance.getEntriesByName(WARM_UP_MARKS.end)).toHaveLength(0);
  });
});
