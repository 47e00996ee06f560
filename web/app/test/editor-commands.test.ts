import { describe, expect, it } from "vitest";
import { EditorSelection, SelectionRange, type StateCommand } from "@codemirror/state";
import { SearchQuery } from "@codemirror/search";
import {
  deleteLine,
  duplicateLine,
  EDITOR_COMMANDS,
  insertMarkdownLink,
  insertWikilink,
  matchCountText,
  moveLineDown,
  moveLineUp,
  registerEditorCommands,
  setHeading,
  toggleBlockquote,
  toggleBulletList,
  toggleCodeBlock,
  toggleInline,
  toggleNumberedList,
  toggleTaskList,
  toggleTaskStatus,
  type RegisteredCommand,
} from "../src/editor";
import { editorState, marked, run } from "./editor-fixtures";

function apply(text: string, command: StateCommand): string {
  return marked(run(editorState(text), command).state);
}

describe("inline toggles", () => {
  it.each([
    ["***‸w‸***", toggleInline("**"), "*‸w‸*"],
    ["***‸w‸***", toggleInline("*"), "**‸w‸**"],
    ["‸**w**‸", toggleInline("*"), "*‸**w**‸*"],
    ["‸**w**‸", toggleInline("**"), "‸w‸"],
    ["a‸", toggleInline("**"), "a**‸**"],
    ["‸x‸", toggleInline("=="), "==‸x‸=="],
    ["==‸x‸==", toggleInline("=="), "‸x‸"],
    ["‸`c`‸", toggleInline("`"), "‸c‸"],
  ])("%j", (text, command, expected) => {
    expect(apply(text, command)).toBe(expected);
  });
});

describe("line transforms", () => {
  it.each([
    ["‸a\n\nb‸", toggleNumberedList, "1. a\n\n2. b"],
    ["‸1. a\n\n2. b‸", toggleNumberedList, "a\n\nb"],
    ["1. ‸x", toggleTaskStatus, "- [ ] x"],
    ["- [?] ‸x", toggleTaskStatus, "- [ ] x"],
    ["- [ ] ‸x", toggleTaskStatus, "- [x] x"],
    ["- ‸x", toggleTaskStatus, "- [ ] x"],
    ["‸\n- [x] t‸", toggleBulletList, "\n- t"],
    ["‸\n- t‸", toggleBulletList, "\nt"],
    ["‸a\n1. b‸", toggleBulletList, "- a\n- b"],
    ["‸## a\n# b‸", setHeading(2), "## a\n## b"],
    ["‸## a\n## b‸", setHeading(2), "a\nb"],
    ["### ‸x", setHeading(0), "x"],
    ["‸a\n- b\n- [x] c‸", toggleTaskList, "- [ ] a\n- [ ] b\n- [x] c"],
    ["‸- [ ] a\n- [x] b‸", toggleTaskList, "a\nb"],
    ["‸a\n\nb‸", toggleBlockquote, "> a\n\n> b"],
    ["‸> a\n>b‸", toggleBlockquote, "a\nb"],
    ["‸", toggleBlockquote, "> "],
  ])("%j", (text, command, expected) => {
    expect(run(editorState(text), command).state.doc.toString()).toBe(expected);
  });

  it("leaves out the line a selection ends at the start of", () => {
    expect(run(editorState("‸a\n‸b"), toggleBulletList).state.doc.toString()).toBe("- a\nb");
  });
});

describe("blocks and links", () => {
  it.each([
    ["```\n‸x\n```", toggleCodeBlock, "‸x"],
    ["‸", toggleCodeBlock, "```\n‸\n```"],
    ["‸a\nb‸", toggleCodeBlock, "```\n‸a\nb‸\n```"],
    ["‸", insertMarkdownLink, "[‸]()"],
    ["‸ https://x.org ‸", insertMarkdownLink, "[‸](https://x.org)"],
    ["‸t‸", insertMarkdownLink, "[t](‸)"],
    ["‸", insertWikilink, "[[‸]]"],
    ["‸t‸", insertWikilink, "[[‸t‸]]"],
  ])("%j", (text, command, expected) => {
    expect(apply(text, command)).toBe(expected);
  });
});

describe("line commands", () => {
  it("moves, duplicates and deletes lines with their user events", () => {
    const moved = run(editorState("a\nb‸\nc"), moveLineUp);
    expect([marked(moved.state), moved.transactions[0].isUserEvent("move.line")]).toEqual(["b‸\na\nc", true]);
    expect(run(editorState("a‸\nb"), moveLineUp).handled).toBe(false);
    expect(marked(run(editorState("a‸\nb"), moveLineDown).state)).toBe("b\na‸");

    const copied = run(editorState("a‸\nb"), duplicateLine);
    expect([copied.state.doc.toString(), copied.transactions[0].isUserEvent("input.copyline")]).toEqual(["a\na\nb", true]);

    const deleted = run(editorState("a\nb‸"), deleteLine);
    expect([deleted.state.doc.toString(), deleted.transactions[0].isUserEvent("delete.line")]).toEqual(["a", true]);
    const state = editorState("a\nb\nc").update({ selection: EditorSelection.create([SelectionRange.fromJSON({ anchor: 0, head: 0 }), EditorSelection.cursor(1)]) }).state;
    expect(run(state, deleteLine).state.doc.toString()).toBe("b\nc");
  });
});

describe("find count", () => {
  it.each([
    ["x", "", ""],
    ["x", "(", "Invalid pattern"],
    ["abc", "z", "No results"],
    ["abc", "b", "1 match"],
    ["a a a", "a", "3 matches"],
  ])("%j searching %j", (text, search, expected) => {
    const state = editorState(text);
    expect(matchCountText(state, new SearchQuery({ search, regexp: search === "(" }))).toBe(expected);
  });

  it("counts up to 20,000 and shows the selected match's place", () => {
    const many = editorState("x".repeat(25_000));
    expect(matchCountText(many, new SearchQuery({ search: "x" }))).toBe("20000+ matches");
    const selected = many.update({ selection: EditorSelection.single(3, 4) }).state;
    expect(matchCountText(selected, new SearchQuery({ search: "x" }))).toBe("4 of 20000+");
    const state = editorState("a ‸a‸ a");
    expect(matchCountText(state, new SearchQuery({ search: "a" }))).toBe("2 of 3");
  });
});

describe("command registration", () => {
  function registry() {
    const live = new Map<string, RegisteredCommand>();
    let registrations = 0;
    return {
      live,
      count: () => registrations,
      register(command: RegisteredCommand) {
        registrations++;
        if (live.has(command.id)) throw new Error("registered twice: " + command.id);
        live.set(command.id, command);
        return () => live.delete(command.id);
      },
    };
  }

  it("registers the 50 commands once per registry and unregisters them at the last release", () => {
    expect(EDITOR_COMMANDS).toHaveLength(50);
    expect(new Set(EDITOR_COMMANDS.map((command) => command.id)).size).toBe(50);
    const commands = registry();
    const first = registerEditorCommands({ commands });
    const second = registerEditorCommands({ commands });
    expect([commands.live.size, commands.count()]).toEqual([50, 50]);
    expect(commands.live.get("editor:toggle-bold")).toMatchObject({ name: "Toggle bold", section: "Editor", source: "core", hotkeys: [{ mods: ["Mod"], key: "b" }] });
    first();
    first();
    expect(commands.live.size).toBe(50);
    second();
    expect(commands.live.size).toBe(0);
    // Without a Markdown pane no editor command applies.
    const third = registerEditorCommands({ commands });
    expect([...commands.live.values()].filter((command) => command.checkCallback(true))).toEqual([]);
    third();
  });
});
