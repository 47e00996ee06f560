import { EditorSelection, type EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";

const PAIRED = new Set(["*", "_", "=", "~"]);
const NO_PAIRING_NODES = new Set(["InlineCode", "FencedCode", "CodeBlock", "Frontmatter", "MathBlock", "InlineMath", "Comment", "CodeText"]);

function inProtectedNode(state: EditorState, pos: number): boolean {
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (NO_PAIRING_NODES.has(node.name)) return true;
  }
  return false;
}

function isWordChar(char: string): boolean {
  return /[\p{L}\p{N}]/u.test(char);
}

function countRun(text: string, char: string, forward: boolean): number {
  let count = 0;
  if (forward) while (count < text.length && text[count] === char) count++;
  else while (count < text.length && text[text.length - 1 - count] === char) count++;
  return count;
}

/** What typing `char` at the cursor becomes under Markdown pairing, or null to type normally. */
export function pairMarkdown(state: EditorState, char: string): ReturnType<EditorState["update"]> | null {
  if (!PAIRED.has(char) || state.readOnly || state.selection.ranges.length !== 1) return null;
  const range = state.selection.main;
  if (inProtectedNode(state, range.from)) return null;
  const line = state.doc.lineAt(range.from);
  if (!range.empty) {
    if (state.doc.lineAt(range.to).number !== line.number) return null;
    return state.update({
      changes: [
        { from: range.from, insert: char },
        { from: range.to, insert: char },
      ],
      selection: EditorSelection.range(range.anchor + 1, range.head + 1),
      userEvent: "input.type",
    });
  }
  const pos = range.head;
  const before = countRun(line.text.slice(0, pos - line.from), char, false);
  const afterText = line.text.slice(pos - line.from);
  const after = countRun(afterText, char, true);
  const next = afterText[after] ?? "";
  const previous = line.text[pos - line.from - 1] ?? "";
  const moveOver = () => state.update({ selection: EditorSelection.cursor(pos + 1), userEvent: "select" });
  const insert = (text: string, cursor: number) => state.update({ changes: { from: pos, insert: text }, selection: EditorSelection.cursor(pos + cursor), userEvent: "input.type" });
  if (char === "=" || char === "~") {
    if (before === 1 && after === 0 && !isWordChar(next)) return insert(char.repeat(3), 1);
    if (after >= 1 && before >= 2) return moveOver();
    return null;
  }
  if (after >= 1 && !(before === 1 && after === 1)) return moveOver();
  if (before === 1 && after === 1) return insert(char + char, 1);
  if (before === 0 && after === 0) {
    const atLineStart = pos === line.from;
    if ((char === "*" && atLineStart) || isWordChar(previous) || isWordChar(afterText[0] ?? "")) return null;
    return insert(char + char, 1);
  }
  return null;
}

/** Markdown pairing as an input handler: "*", "_", "=" and "~" pair, wrap and step over. */
export const markdownPairing = EditorView.inputHandler.of((view, from, to, text) => {
  if (text.length !== 1 || view.composing) return false;
  const { main } = view.state.selection;
  if (main.from !== from || main.to !== to) return false;
  const tr = pairMarkdown(view.state, text);
  if (!tr) return false;
  view.dispatch(tr);
  return true;
});
