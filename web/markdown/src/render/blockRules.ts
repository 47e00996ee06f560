// Block rules of the dialect: "$$" math blocks, ":::" containers and HTML
// details blocks rendered as toggles. Each may interrupt a paragraph, a
// reference, a blockquote and a list.

import type MarkdownIt from "markdown-it";
import type { StateBlock } from "markdown-it";
import { closerFor, type LineClassifier } from "./closerPairs";
import { containerLineClassifier, embedArgument, matchContainerOpener } from "./containers";

const INTERRUPTS = { alt: ["paragraph", "reference", "blockquote", "list"] };
const CODE_INDENT = 4;

function lineText(state: StateBlock, line: number): string {
  return state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
}

function isIndentedCode(state: StateBlock, line: number): boolean {
  return state.sCount[line] - state.blkIndent >= CODE_INDENT;
}

function mathBlockRule(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  if (isIndentedCode(state, startLine)) return false;
  const start = state.bMarks[startLine] + state.tShift[startLine];
  if (state.src.charCodeAt(start) !== 0x24 /* $ */ || state.src.charCodeAt(start + 1) !== 0x24) return false;
  const first = lineText(state, startLine);
  const rest = first.slice(2).trimEnd();
  let formula: string;
  let lastLine = startLine;
  if (rest.length > 2 && rest.endsWith("$$")) {
    formula = rest.slice(0, -2);
  } else {
    const parts = [first.slice(2)];
    let closed = false;
    for (let line = startLine + 1; line < endLine; line++) {
      if (!state.isEmpty(line) && state.sCount[line] < state.blkIndent) break;
      const text = state.src.slice(state.bMarks[line] + Math.min(state.tShift[line], state.blkIndent), state.eMarks[line]);
      const close = text.indexOf("$$");
      if (close >= 0) {
        parts.push(text.slice(0, close));
        lastLine = line;
        closed = true;
        break;
      }
      parts.push(text);
    }
    if (!closed) return false;
    formula = parts.join("\n");
  }
  formula = formula.trim();
  if (formula === "") return false;
  if (silent) return true;
  const token = state.push("math_block", "math", 0);
  token.block = true;
  token.content = formula;
  token.markup = "$$";
  token.map = [startLine, lastLine + 1];
  state.line = lastLine + 1;
  return true;
}

function containerRule(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  if (isIndentedCode(state, startLine)) return false;
  if (state.src.charCodeAt(state.bMarks[startLine] + state.tShift[startLine]) !== 0x3a /* : */) return false;
  const opener = matchContainerOpener(lineText(state, startLine));
  if (!opener) return false;
  if (silent) return true;
  // Lines as the container grammar sees them: indentation relative to the block,
  // and code-deep lines kept out of reach of the opener and closer patterns.
  // One walk pairs the opener with its closer (or the block end) and answers
  // for every opener it meets on the way.
  const lineAt = (line: number): string | null => {
    if (!state.isEmpty(line) && state.sCount[line] < state.blkIndent) return null;
    return isIndentedCode(state, line) ? `    ${lineText(state, line)}` : lineText(state, line);
  };
  const { closeLine, stop: end } = closerFor(state, "container", startLine, endLine, () => containerLineClassifier(lineAt));
  if (opener.kind === "embed") {
    const token = state.push("cr_web_embed", "div", 0);
    token.block = true;
    // The URL may sit on a line of its own; the lines are counted from the opener.
    const inner = opener.arg === "" && closeLine !== null ? Array.from({ length: closeLine - startLine }, (_, k) => (k === 0 ? "" : (lineAt(startLine + k) ?? ""))) : [];
    token.info = embedArgument(inner, 0, closeLine === null ? null : closeLine - startLine, opener.arg);
    const last = closeLine ?? startLine;
    token.map = [startLine, last + 1];
    state.line = last + 1;
    return true;
  }
  const innerEnd = closeLine ?? end;
  const title = opener.arg || "Toggle";
  pushToggle(state, startLine, startLine + 1, innerEnd, { title, open: opener.open, source: "container" });
  state.line = closeLine === null ? end : closeLine + 1;
  return true;
}

interface ToggleMeta {
  title: string;
  open: boolean;
  source: "container" | "details";
}

function pushToggle(state: StateBlock, openLine: number, innerStart: number, innerEnd: number, meta: ToggleMeta): void {
  const oldParent = state.parentType;
  const oldLineMax = state.lineMax;
  const open = state.push("cr_toggle_open", "details", 1);
  open.block = true;
  open.meta = meta;
  open.map = [openLine, innerEnd];
  state.parentType = "container" as typeof state.parentType;
  state.lineMax = innerEnd;
  state.md.block.tokenize(state, innerStart, innerEnd);
  state.parentType = oldParent;
  state.lineMax = oldLineMax;
  const close = state.push("cr_toggle_close", "details", -1);
  close.block = true;
  close.meta = meta;
}

const DETAILS_START = /^<details(?:\s+open(?:\s*=\s*(?:""|''|"open"|'open'))?)?\s*>(.*)$/i;
const DETAILS_ANY_START = /^<details[\s>]/i;
const DETAILS_END = /^<\/details>\s*$/i;
const SUMMARY = /^<summary(?:\s[^>]*)?>(.*?)<\/summary>/i;

function summaryTitle(html: string): string {
  return html.replace(/<[^>]*>/g, "").trim();
}

/** Classifies lines for pairing details blocks; the search ends where the block ends. */
function detailsLineClassifier(state: StateBlock): LineClassifier {
  return (line) => {
    if (!state.isEmpty(line) && state.sCount[line] < state.blkIndent) return "end";
    if (isIndentedCode(state, line)) return "other";
    const text = lineText(state, line);
    if (DETAILS_ANY_START.test(text)) return "opener";
    return DETAILS_END.test(text) ? "closer" : "other";
  };
}

function detailsRule(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  if (isIndentedCode(state, startLine)) return false;
  if (state.src.charCodeAt(state.bMarks[startLine] + state.tShift[startLine]) !== 0x3c /* < */) return false;
  const start = DETAILS_START.exec(lineText(state, startLine));
  if (!start) return false;
  const closeLine = closerFor(state, "details", startLine, endLine, () => detailsLineClassifier(state)).closeLine ?? -1;
  if (closeLine < 0) return false;
  if (silent) return true;
  const open = /\sopen\b/i.test(lineText(state, startLine).slice(0, lineText(state, startLine).indexOf(">") + 1));
  let title = "Toggle";
  let innerStart = startLine + 1;
  const inline = SUMMARY.exec(start[1].trim());
  if (inline) {
    title = summaryTitle(inline[1]) || title;
  } else if (innerStart < closeLine) {
    const second = SUMMARY.exec(lineText(state, innerStart).trim());
    if (second) {
      title = summaryTitle(second[1]) || title;
      innerStart++;
    }
  }
  pushToggle(state, startLine, innerStart, closeLine, { title, open, source: "details" });
  state.line = closeLine + 1;
  return true;
}

/** Installs the dialect's block rules. */
export function installBlockRules(md: MarkdownIt, math: boolean): void {
  if (math) md.block.ruler.before("fence", "cr_math_block", mathBlockRule, INTERRUPTS);
  md.block.ruler.before("fence", "cr_container", containerRule, INTERRUPTS);
  md.block.ruler.before("html_block", "cr_details", detailsRule, INTERRUPTS);
}
