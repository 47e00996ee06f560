// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { EditorState } from "@codemirror/state";
import type { ResolvedLink } from "@corvane/vault-engine";
import { EMPTY_ENVIRONMENT, type EditorEnvironment } from "../src/editor";
import { PREFETCH_LINES, prefetchJobs } from "../src/editor/livePreview/widgetPrefetch";
import { editorState } from "./editor-fixtures";

/** The state after one more transaction, which brings the tree parsed to the end into its decorations. */
function parsed(state: EditorState): EditorState {
  return state.update({}).state;
}

describe("rendering live widgets ahead", () => {
  const filler = (count: number) => Array.from({ length: count }, (_, index) => `line ${index}`).join("\n");
  const table = "| a | b |\n| --- | --- |\n| [[Plan]] | $t$ |";
  const text = [
    "top‸",
    filler(20),
    "",
    table,
    "",
    "$$\n\\frac{1}{2}\n$$",
    "",
    "inline $y^2$ and `$z$` in code",
    "",
    "```\n$w$\n```",
    filler(PREFETCH_LINES + 40),
    "",
    "| far |\n| --- |\n| x |",
    "",
  ].join("\n");

  it("lists the tables and formulas of the lines after the drawn ones, once each, and renders them", () => {
    const asked: string[] = [];
    const environment: EditorEnvironment = {
      ...EMPTY_ENVIRONMENT,
      resolve: (target) => {
        asked.push(target);
        return { path: null, exists: false, category: null } as ResolvedLink;
      },
    };
    const state = parsed(editorState(text, "live", environment));
    const drawnTo = state.doc.line(3).to;
    const jobs = prefetchJobs(state, 0, drawnTo, new Set());
    expect(jobs.map((job) => job.key)).toEqual(["T" + table, "D\\frac{1}{2}", "Iy^2"]);
    for (const job of jobs) job.run();
    expect(asked).toContain("Plan");
    expect(prefetchJobs(state, 0, drawnTo, new Set(jobs.map((job) => job.key)))).toEqual([]);
  });

  it("lists those of the lines before the drawn ones when scrolled past them", () => {
    const state = parsed(editorState(text, "live"));
    const far = state.doc.lineAt(text.indexOf("| far |"));
    const drawnFrom = state.doc.lineAt(text.indexOf("line 100", text.indexOf("```\n$w$"))).from;
    const jobs = prefetchJobs(state, drawnFrom, state.doc.length, new Set());
    expect(jobs.map((job) => job.key)).toEqual(["T" + table, "D\\frac{1}{2}", "Iy^2"]);
    expect(prefetchJobs(state, far.from, state.doc.length, new Set())).toEqual([]);
  });
});
