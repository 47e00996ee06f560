import { describe, expect, it } from "vitest";
import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import { FRONTMATTER_SCAN_CHARS, MATH_BLOCK_SCAN_CHARS } from "../src/editor";
import { editorState } from "./editor-fixtures";

/** The program's nodes in a text, as "Name:source". */
function nodes(state: EditorState, names = ["Tag", "InlineMath", "Wikilink", "Embed", "Comment", "Highlight", "FootnoteRef", "BlockId", "Frontmatter", "MathBlock"]): string[] {
  const found: string[] = [];
  syntaxTree(state).iterate({
    enter: (node) => {
      if (names.includes(node.name)) found.push(`${node.name}:${state.sliceDoc(node.from, node.to)}`);
    },
  });
  return found;
}

describe("editor syntax", () => {
  it.each([
    ["#123", []],
    ["#1a", ["Tag:#1a"]],
    ["#a/ and #a-", ["Tag:#a", "Tag:#a"]],
    ["x#notag and #ok", ["Tag:#ok"]],
    ["$ x$", []],
    ["costs $5 and $10", []],
    ["$x^2$ and $$y$$", ["InlineMath:$x^2$", "InlineMath:$$y$$"]],
    ["$a$1 $b $", []],
    ["[[a[b]]", []],
    ["[[Note|alias]] ![[pic.png|300x200]]", ["Wikilink:[[Note|alias]]", "Embed:![[pic.png|300x200]]"]],
    ["one %%hidden\nline%% two", ["Comment:%%hidden\nline%%"]],
    ["==mark== and == no==", ["Highlight:==mark=="]],
    ["text[^1] more", ["FootnoteRef:[^1]"]],
    ["end of line ^block-1", ["BlockId:^block-1"]],
    ["not^id", []],
  ])("%j", (text, expected) => {
    expect(nodes(editorState(text))).toEqual(expected);
  });

  it("finds frontmatter and math blocks only within their search distances", () => {
    expect(nodes(editorState("---\na: 1\n---\nbody"))).toEqual(["Frontmatter:---\na: 1\n---"]);
    expect(nodes(editorState("---\na: 1\n...\nbody"))).toEqual(["Frontmatter:---\na: 1\n..."]);
    const far = "---\n" + "x".repeat(FRONTMATTER_SCAN_CHARS) + "\n---\n";
    expect(nodes(editorState(far), ["Frontmatter"])).toEqual([]);
    expect(nodes(editorState("$$\nx\n$$\nafter"))).toEqual(["MathBlock:$$\nx\n$$"]);
    expect(nodes(editorState("$$ x = y $$"))).toEqual(["MathBlock:$$ x = y $$"]);
    const unclosed = "$$\n" + "y".repeat(MATH_BLOCK_SCAN_CHARS + 1) + "\n$$";
    expect(nodes(editorState(unclosed), ["MathBlock"])).toEqual([]);
  });

  it("finds closing lines that straddle the stretches of text read ahead", () => {
    // Pads around the first and second read boundaries (1,024 and 3,072 characters on).
    for (const pad of [1_012, 1_016, 1_017, 1_018, 1_019, 1_020, 1_021, 1_022, 1_023, 3_059, 3_060, 3_061, 3_062, 3_063, 3_064]) {
      const front = `---\n${"a".repeat(pad)}\n---x\nb: 1\n--- \t`;
      expect(nodes(editorState(front + "\nbody"), ["Frontmatter"])).toEqual([`Frontmatter:${front}`]);
      const math = `$$\n${"b".repeat(pad)}$ $$ end`;
      expect(nodes(editorState(math + "\nafter"), ["MathBlock"])).toEqual([`MathBlock:${math}`]);
    }
  });

  it("parses pathological notes to their end", () => {
    const texts = ["[[".repeat(10_000), "$".repeat(100_000), "x".repeat(1_000_000)];
    for (const text of texts) {
      const state = editorState(text);
      expect(syntaxTree(state).length).toBe(state.doc.length);
    }
  });
});
