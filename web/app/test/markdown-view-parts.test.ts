// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import {
  editorMayTakeFocus,
  effectiveMode,
  FORBIDDEN_NAME_NOTICE,
  hasForbiddenCharacter,
  initialEditingMode,
  insertAtCursor,
  leaveFrontmatter,
  navigationTargetOf,
  registerLeafCommandHandler,
  renameConfirmation,
  runActiveLeafCommand,
  targetLine,
  toggledTaskLine,
  typeCommandSlash,
} from "../src/markdownView";
import { chipItems, linkValueTarget } from "../src/properties";
import { editorState, marked, MARK } from "./editor-fixtures";

describe("modes", () => {
  it.each([
    ["reading", "live", "reading"],
    ["bogus", "source", "source"],
    [undefined, "live", "live"],
    [3, "reading", "reading"],
  ] as const)("leaf mode %j with default %s shows %s", (leaf, fallback, shown) => {
    expect(effectiveMode(leaf, fallback)).toBe(shown);
  });

  it("returns from reading to live preview when the default mode is reading", () => {
    expect(initialEditingMode("reading")).toBe("live");
    expect(initialEditingMode("source")).toBe("source");
  });
});

describe("ticking a task in the reading view", () => {
  it.each([
    ["- [ ] x", true, "- [x] x"],
    ["> - [ ] x", true, "> - [x] x"],
    ["  > > 12) [x] done", false, "  > > 12) [ ] done"],
    ["* [-] later", true, "* [x] later"],
    ["- x", true, null],
    ["[ ] x", true, null],
  ])("%j checked=%s gives %j", (line, checked, expected) => {
    expect(toggledTaskLine(line, checked)).toBe(expected);
  });
});

describe("navigation targets", () => {
  const note = "---\na: 1\n---\n# Intro\ntext ^b1\n## Next Steps\nend";
  it.each([
    [{ line: 2 }, 2],
    [{ heading: " intro " }, 3],
    [{ heading: "next-steps" }, 5],
    [{ block: "b1" }, 4],
    [{ heading: "Missing" }, null],
    [{ block: "nope" }, null],
  ])("%j is on line %j", (target, line) => {
    expect(targetLine(note, target)).toBe(line);
  });

  it("reads only own keys of the leaf state, a line before a heading before a block", () => {
    expect(navigationTargetOf({ heading: "A", line: 3.7 })).toEqual({ line: 3 });
    expect(navigationTargetOf({ block: "b", heading: "A" })).toEqual({ heading: "A" });
    expect(navigationTargetOf(Object.create({ line: 1 }) as Record<string, unknown>)).toBeNull();
    expect(navigationTargetOf({ line: "2" })).toBeNull();
  });
});

describe("renaming from the title", () => {
  it("refuses each of the thirteen characters with one notice", () => {
    expect(FORBIDDEN_NAME_NOTICE).toBe('A note name cannot contain \\ / : * ? " < > | # ^ [ ]');
    for (const character of '\\/:*?"<>|#^[]') expect(hasForbiddenCharacter(`a${character}b`)).toBe(true);
    expect(hasForbiddenCharacter("a.b (c) d")).toBe(false);
  });

  it("words the confirmation with counts, five listed notes and the rest", () => {
    const two = renameConfirmation("B", { updates: [{ file: "Notes/x.md", changes: [{ before: " [[A]] ", after: "[[B]]" }, { before: "[[A|a]]", after: "[[B|a]]" }] }] });
    expect(two.message).toBe("Renaming to B will update 2 links in 1 note.");
    expect(two.listed).toEqual([{ file: "x.md", before: "[[A]]", after: "[[B]]" }]);
    expect(two.more).toBeNull();
    const many = renameConfirmation("C", {
      updates: Array.from({ length: 7 }, (_, index) => ({ file: `n${index}.md`, changes: [{ before: "x".repeat(80), after: "y" }] })),
    });
    expect(many.message).toBe("Renaming to C will update 7 links in 7 notes.");
    expect(many.listed).toHaveLength(5);
    expect(many.listed[0].before).toHaveLength(60);
    expect(many.more).toBe("and 2 more");
  });
});

describe("inserting at the cursor", () => {
  function insert(text: string, inserted: string, cursorOffset?: number): string {
    const view = new EditorView({ state: editorState(text), parent: document.body });
    insertAtCursor(view, inserted, cursorOffset === undefined ? {} : { cursorOffset });
    const result = marked(view.state);
    view.destroy();
    return result;
  }

  it.each([
    ["a" + MARK + "b", "XY", undefined, "aXY" + MARK + "b"],
    ["a" + MARK + "sel" + MARK + "b", "XY", 1, "aX" + MARK + "Yb"],
    ["---\nk: " + MARK + "v\n---\nbody", "XY", undefined, "---\nk: v\n---\nXY" + MARK + "\nbody"],
    ["---\nk: v\n---" + MARK, "XY", undefined, "---\nk: v\n---\nXY" + MARK],
  ])("%j with %j", (text, inserted, offset, expected) => {
    expect(insert(text, inserted, offset)).toBe(expected);
  });

  it("runs the active leaf's handler, which answers false when it has none or fails", async () => {
    const workspace = { activeLeafId: () => "leaf-1" };
    expect(await runActiveLeafCommand(workspace, "x")).toBe(false);
    const off = registerLeafCommandHandler("leaf-1", (text) => text === "x");
    const stale = registerLeafCommandHandler("leaf-2", () => true);
    expect(await runActiveLeafCommand(workspace, "x")).toBe(true);
    const replaced = registerLeafCommandHandler("leaf-1", () => {
      throw new Error("boom");
    });
    off();
    expect(await runActiveLeafCommand(workspace, "x")).toBe(false);
    replaced();
    stale();
    expect(await runActiveLeafCommand(workspace, "x")).toBe(false);
  });
});

describe("property chips and links", () => {
  it.each([
    ["x, y,", "tags", [], ["x", "y"]],
    ["#a b, ##c ,a-b", "tags", [], ["a-b", "c"]],
    [" p , q , p", "list", ["q"], ["p"]],
    [",,", "aliases", [], []],
  ] as const)("%j as %s adds %j", (text, type, existing, added) => {
    expect(chipItems(text, type, existing)).toEqual(added);
  });

  it.each([
    ["[[Notes/Plan#Intro|alias]]", "Notes/Plan"],
    ["[Plan](Notes/Plan.md#x)", "Notes/Plan.md"],
    ["  [[ Plan ]]", "Plan"],
    ["[[]]", null],
    ["https://a.example", null],
  ])("%j links to %j", (value, target) => {
    expect(linkValueTarget(value)).toBe(target);
  });
});

describe("edits of the properties panel in hidden frontmatter", () => {
  it("stay in the frontmatter, where typed text is moved below it", () => {
    const state = editorState("---\ntitle: x\n---\nBody", "live");
    const edit = (userEvent: string) => state.update({ changes: { from: 4, insert: "my " }, userEvent }).state.doc.toString();
    expect(edit("input.properties")).toBe("---\nmy title: x\n---\nBody");
    expect(edit("input.type")).toBe("---\ntitle: x\n---\nmy Body");
  });
});

describe("whether an appearing editor may take the focus", () => {
  it.each([
    ["nothing focused", null, true],
    ["a button of its own pane", "#own-button", true],
    ["another note's editor", "#other-editor", true],
    ["another note's title field", "#other-title", false],
    ["the search box of a panel", "#search", false],
    ["a row of a side panel", "#row", false],
  ])("with %s: %s", (_name, focused, allowed) => {
    document.body.innerHTML = `
      <div class="cr-md-view" id="own"><button id="own-button">x</button></div>
      <div class="cr-md-view"><input id="other-title"><div id="other-editor" contenteditable="true" tabindex="0"></div></div>
      <aside><input id="search"><div id="row" tabindex="0"></div></aside>`;
    if (focused !== null) document.querySelector<HTMLElement>(focused)!.focus();
    expect(editorMayTakeFocus(document.getElementById("own"))).toBe(allowed);
  });
});

describe("the mobile toolbar's own edits", () => {
  const applied = (doc: string, cursor: number, spec: ReturnType<typeof typeCommandSlash> | null) => {
    const state = EditorState.create({ doc, selection: { anchor: cursor } });
    if (spec === null) return null;
    const next = state.update(spec).state;
    return { doc: next.doc.toString(), cursor: next.selection.main.head };
  };
  const FRONT = "---\na: 1\n---";

  it.each([
    ["inside the frontmatter", FRONT + "\nBody", 4, { doc: FRONT + "\nBody", cursor: FRONT.length + 1 }],
    ["at its end", FRONT + "\nBody", FRONT.length, { doc: FRONT + "\nBody", cursor: FRONT.length + 1 }],
    ["in a note that ends with it", FRONT, 0, { doc: FRONT + "\n", cursor: FRONT.length + 1 }],
    ["below it", FRONT + "\nBody", FRONT.length + 2, null],
    ["without frontmatter", "Body", 0, null],
  ])("a selection %s leaves it: %j", (_case, doc, cursor, expected) => {
    const state = EditorState.create({ doc, selection: { anchor: cursor } });
    expect(applied(doc, cursor, leaveFrontmatter(state))).toEqual(expected);
  });

  it.each([
    ["", 0, "/"],
    ["word", 4, "word /"],
    ["word ", 5, "word /"],
    ["a\n", 2, "a\n/"],
  ])("typing the command slash in %j at %i gives %j", (doc, cursor, expected) => {
    const state = EditorState.create({ doc, selection: { anchor: cursor } });
    expect(applied(doc, cursor, typeCommandSlash(state))).toEqual({ doc: expected, cursor: expected.length });
  });
});
