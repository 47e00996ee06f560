// Clipboard HTML to Markdown. The HTML is parsed into a detached document and
// walked; nothing of it is ever put into the live page, so scripts and event
// attributes stay inert.

/** Elements dropped together with everything inside them. */
const DROPPED_ELEMENTS = new Set(["SCRIPT", "STYLE", "HEAD", "META", "LINK", "IFRAME", "OBJECT"]);

/** Link targets kept as Markdown links; any other scheme (javascript:, data:, …) leaves the text alone. */
const LINK_PREFIXES = ["http:", "https:", "mailto:", "tel:", "#", "/", "."];

/** Indentation of one list level. */
const LIST_INDENT = "    ";

/**
 * Below this element depth the rest of a subtree is taken as plain text, so
 * pathological nesting cannot exhaust the stack (each level costs a few frames:
 * 3,000 nested elements already overflowed it); lists 500 deep (1,000 elements)
 * stay above it.
 */
const MAX_ELEMENT_DEPTH = 1_500;

interface Context {
  /** Inside `pre`: text is kept as it is. */
  readonly pre: boolean;
  /** Number of enclosing lists. */
  readonly listLevel: number;
  /** Written after each line break so continuation lines stay inside their list item. */
  readonly indent: string;
  readonly depth: number;
}

const ROOT: Context = { pre: false, listLevel: 0, indent: "", depth: 0 };

/** Converts clipboard HTML to Markdown text. */
export function htmlToMarkdown(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const body = doc.body as HTMLElement | null;
  if (body === null) return "";
  // Pieces are collected and joined once: building nested strings and trimming
  // them at every level would copy deep lists over and over.
  const out: string[] = [];
  children(body, ROOT, out);
  return withoutTrailingBlanks(out.join("")).replace(/\n{3,}/g, "\n\n").trim();
}

/**
 * Removes spaces and tabs before each line break. A loop from each line's end,
 * since a regular expression would rescan the long indentation runs of deep lists.
 */
function withoutTrailingBlanks(markdown: string): string {
  const lines = markdown.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    let end = line.length;
    while (end > 0 && (line[end - 1] === " " || line[end - 1] === "\t")) end--;
    if (end !== line.length) lines[i] = line.slice(0, end);
  }
  return lines.join("\n");
}

function children(node: Node, ctx: Context, out: string[]): void {
  for (let child = node.firstChild; child !== null; child = child.nextSibling) convert(child, ctx, out);
}

/** The converted content of a node as one string. */
function contentOf(node: Node, ctx: Context): string {
  const out: string[] = [];
  children(node, ctx, out);
  return out.join("");
}

/** Trims white space off both ends of the pieces written since `start`. */
function trimFrom(out: string[], start: number): void {
  for (let i = start; i < out.length; i++) {
    out[i] = out[i].trimStart();
    if (out[i] !== "") break;
  }
  for (let i = out.length - 1; i >= start; i--) {
    out[i] = out[i].trimEnd();
    if (out[i] !== "") break;
  }
}

/** Converts the children trimmed, between `before` and `after`. */
function trimmed(element: Element, ctx: Context, out: string[], before: string, after: string): void {
  out.push(before);
  const start = out.length;
  children(element, ctx, out);
  trimFrom(out, start);
  out.push(after);
}

/** Puts markers around the content, leaving white space at its edges outside them. */
function wrapped(element: Element, ctx: Context, out: string[], marker: string): void {
  const start = out.length;
  children(element, ctx, out);
  let first = start;
  while (first < out.length && out[first].trim() === "") first++;
  if (first === out.length) return;
  let last = out.length - 1;
  while (out[last].trim() === "") last--;
  const head = out[first];
  const headText = head.trimStart();
  out[first] = head.slice(0, head.length - headText.length) + marker + headText;
  const tail = out[last];
  const tailText = tail.trimEnd();
  out[last] = tailText + marker + tail.slice(tailText.length);
}

function convert(node: Node, ctx: Context, out: string[]): void {
  if (node.nodeType === 3) {
    out.push(text(node.nodeValue ?? "", ctx));
    return;
  }
  if (node.nodeType !== 1) return;
  const element = node as Element;
  const tag = element.tagName.toUpperCase();
  if (DROPPED_ELEMENTS.has(tag)) return;
  if (ctx.depth >= MAX_ELEMENT_DEPTH) {
    out.push(text(element.textContent ?? "", ctx));
    return;
  }
  const inner: Context = { ...ctx, depth: ctx.depth + 1 };
  const breakLine = "\n" + ctx.indent;
  const block = breakLine + breakLine;
  switch (tag) {
    case "BR":
      out.push(breakLine);
      return;
    case "STRONG":
    case "B":
      return wrapped(element, inner, out, "**");
    case "EM":
    case "I":
      return wrapped(element, inner, out, "*");
    case "DEL":
    case "S":
    case "STRIKE":
      return wrapped(element, inner, out, "~~");
    case "MARK":
      return wrapped(element, inner, out, "==");
    case "CODE":
      out.push(ctx.pre ? (element.textContent ?? "") : inlineCode(element.textContent ?? ""));
      return;
    case "PRE":
      out.push(preformatted(element, ctx));
      return;
    case "A":
      out.push(link(element, inner));
      return;
    case "IMG":
      out.push(image(element));
      return;
    case "H1":
    case "H2":
    case "H3":
    case "H4":
    case "H5":
    case "H6":
      return trimmed(element, inner, out, block + "#".repeat(Number(tag[1])) + " ", block);
    case "P":
    case "DIV":
    case "SECTION":
    case "ARTICLE":
      return trimmed(element, inner, out, block, block);
    case "HR":
      out.push(block + "---" + block);
      return;
    case "BLOCKQUOTE":
      out.push(block + quote(contentOf(element, inner).trim(), ctx.indent) + block);
      return;
    case "UL":
    case "OL":
      return list(element, inner, tag === "OL", out);
    case "TABLE":
      out.push(block + table(element, inner) + block);
      return;
    default:
      return children(element, inner, out);
  }
}

function text(value: string, ctx: Context): string {
  if (ctx.pre) return value;
  return value.replace(/\s+/g, " ").replace(/[\\`*_[\]]/g, "\\$&");
}

/** A fence of backticks longer than any run inside the text. */
function fenceFor(textInside: string, shortest: number): string {
  let longest = 0;
  for (const run of textInside.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  return "`".repeat(Math.max(shortest, longest + 1));
}

function inlineCode(raw: string): string {
  const value = raw.replace(/\s+/g, " ");
  if (value === "") return "";
  const fence = fenceFor(value, 1);
  const padding = value.startsWith("`") || value.endsWith("`") ? " " : "";
  return fence + padding + value + padding + fence;
}

function preformatted(element: Element, ctx: Context): string {
  const code = element.querySelector("code");
  let language = "";
  for (const name of code?.classList ?? []) {
    if (name.startsWith("language-")) {
      language = name.slice("language-".length);
      break;
    }
  }
  const body = (element.textContent ?? "").replace(/\r\n?/g, "\n").replace(/\n$/, "");
  const fence = fenceFor(body, 3);
  const breakLine = "\n" + ctx.indent;
  const lines = ctx.indent === "" ? body : body.split("\n").join(breakLine);
  return breakLine + breakLine + fence + language + breakLine + lines + breakLine + fence + breakLine + breakLine;
}

/** Escapes what would end a Markdown link target early. */
function linkTarget(target: string): string {
  return target.replace(/\)/g, "%29").replace(/ /g, "%20").replace(/\s/g, (space) => "%" + space.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0"));
}

function link(element: Element, ctx: Context): string {
  const content = contentOf(element, ctx).trim();
  if (content === "") return "";
  const href = element.getAttribute("href") ?? "";
  const lower = href.toLowerCase();
  if (!LINK_PREFIXES.some((prefix) => lower.startsWith(prefix))) return content;
  return "[" + content + "](" + linkTarget(href) + ")";
}

function image(element: Element): string {
  const src = element.getAttribute("src") ?? "";
  if (!/^https?:/i.test(src)) return "";
  return "![" + text(element.getAttribute("alt") ?? "", ROOT) + "](" + linkTarget(src) + ")";
}

function quote(content: string, indent: string): string {
  return content
    .replace(/\n(?:[ \t]*\n)+/g, "\n\n")
    .split("\n")
    .map((line) => (indent + "> " + (indent !== "" && line.startsWith(indent) ? line.slice(indent.length) : line)).trimEnd())
    .join("\n")
    .slice(indent.length);
}

function list(element: Element, ctx: Context, ordered: boolean, out: string[]): void {
  const itemIndent = LIST_INDENT.repeat(ctx.listLevel);
  const itemContext: Context = { ...ctx, listLevel: ctx.listLevel + 1, indent: itemIndent + LIST_INDENT };
  let number = 0;
  for (let child = element.firstElementChild; child !== null; child = child.nextElementSibling) {
    if (child.tagName.toUpperCase() !== "LI") continue;
    number += 1;
    trimmed(child, itemContext, out, "\n" + itemIndent + (ordered ? number + "." : "-") + " ", "");
  }
  out.push("\n" + (ctx.listLevel === 0 ? "\n" : itemIndent));
}

function table(element: Element, ctx: Context): string {
  const cellContext: Context = { ...ctx, indent: "" };
  const rows: string[][] = [];
  for (const row of element.querySelectorAll("tr")) {
    if (row.closest("table") !== element) continue;
    const cells: string[] = [];
    for (let cell = row.firstElementChild; cell !== null; cell = cell.nextElementSibling) {
      const tag = cell.tagName.toUpperCase();
      if (tag !== "TD" && tag !== "TH") continue;
      cells.push(contentOf(cell, cellContext).trim().replace(/\|/g, "\\|").replace(/\s*\n\s*/g, " "));
    }
    rows.push(cells);
  }
  if (rows.length === 0) return "";
  const width = Math.max(1, ...rows.map((cells) => cells.length));
  const line = (cells: string[]): string => "| " + Array.from({ length: width }, (_, i) => cells[i] ?? "").join(" | ") + " |";
  const lines = rows.map(line);
  lines.splice(1, 0, line(Array.from({ length: width }, () => "---")));
  return lines.join("\n");
}
