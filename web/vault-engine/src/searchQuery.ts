/** A node of a parsed search query; `t` names its kind. */
export type QueryNode =
  | { t: "term"; text: string }
  | { t: "phrase"; text: string }
  | { t: "regex"; source: string; flags: string }
  | { t: "prop"; key: string; value?: string }
  | { t: "path"; text: string }
  | { t: "file"; text: string }
  | { t: "tag"; text: string }
  | { t: "content"; node: QueryNode }
  | { t: "section"; node: QueryNode }
  | { t: "and"; items: QueryNode[] }
  | { t: "or"; items: QueryNode[] }
  | { t: "not"; item: QueryNode };

type LeafOperator = "path" | "file" | "tag";
type WrapOperator = "content" | "section";
const OPERATORS: ReadonlySet<string> = new Set(["path", "file", "tag", "content", "section"]);

const REGEX_FLAGS = /^[gimsuy]*/;

function isSpace(character: string | undefined): boolean {
  return character !== undefined && /\s/.test(character);
}

/** The query language's parser: one instance per query text. */
class QueryParser {
  private pos = 0;
  private depth = 0;

  constructor(private readonly text: string) {}

  parse(): QueryNode | null {
    return this.orList();
  }

  private skipSpace(): void {
    while (this.pos < this.text.length && isSpace(this.text[this.pos])) this.pos++;
  }

  /** Whether the upper-case word `word` stands alone at the current position. */
  private atKeyword(word: string): boolean {
    if (!this.text.startsWith(word, this.pos)) return false;
    const after = this.text[this.pos + word.length];
    return after === undefined || isSpace(after) || (this.depth > 0 && after === ")");
  }

  private orList(): QueryNode | null {
    const items: QueryNode[] = [];
    for (;;) {
      const item = this.andList();
      if (item) items.push(item);
      this.skipSpace();
      if (this.pos < this.text.length && this.atKeyword("OR")) {
        this.pos += 2;
        continue;
      }
      break;
    }
    if (items.length === 0) return null;
    return items.length === 1 ? items[0] : { t: "or", items };
  }

  private andList(): QueryNode | null {
    const items: QueryNode[] = [];
    for (;;) {
      this.skipSpace();
      if (this.pos >= this.text.length) break;
      if (this.text[this.pos] === ")") {
        if (this.depth > 0) break;
        this.pos++;
        continue;
      }
      if (this.atKeyword("OR")) break;
      if (this.atKeyword("AND")) {
        this.pos += 3;
        continue;
      }
      const item = this.unary();
      if (item) items.push(item);
    }
    if (items.length === 0) return null;
    return items.length === 1 ? items[0] : { t: "and", items };
  }

  private unary(): QueryNode | null {
    const character = this.text[this.pos];
    const next = this.text[this.pos + 1];
    if (character === "-" && next !== undefined && !isSpace(next)) {
      this.pos++;
      const item = this.unary();
      return item ? { t: "not", item } : null;
    }
    if (character === "(") return this.group();
    if (character === '"') return this.phrase();
    if (character === "/") return this.regex() ?? this.word();
    if (character === "[") {
      const property = this.property();
      if (property !== undefined) return property;
      return this.word();
    }
    const operator = /^([A-Za-z]+):/.exec(this.text.slice(this.pos, this.pos + 12));
    if (operator && OPERATORS.has(operator[1].toLowerCase())) {
      this.pos += operator[0].length;
      return this.operatorValue(operator[1].toLowerCase() as LeafOperator | WrapOperator);
    }
    return this.word();
  }

  private group(): QueryNode | null {
    this.pos++;
    this.depth++;
    const node = this.orList();
    this.depth--;
    if (this.text[this.pos] === ")") this.pos++;
    return node;
  }

  private phrase(): QueryNode | null {
    const close = this.text.indexOf('"', this.pos + 1);
    const end = close < 0 ? this.text.length : close;
    const text = this.text.slice(this.pos + 1, end);
    this.pos = close < 0 ? this.text.length : close + 1;
    return text.trim() === "" ? null : { t: "phrase", text };
  }

  /** A regular expression when the slashes and flags are well formed; else nothing is consumed. */
  private regex(): QueryNode | null {
    let close = -1;
    for (let i = this.pos + 1; i < this.text.length; i++) {
      // A regular expression is one word: "/a b/" is two words.
      if (isSpace(this.text[i])) break;
      if (this.text[i] === "\\") {
        i++;
        continue;
      }
      if (this.text[i] === "/") {
        close = i;
        break;
      }
    }
    if (close <= this.pos + 1) return null;
    const flags = REGEX_FLAGS.exec(this.text.slice(close + 1))![0];
    const after = this.text[close + 1 + flags.length];
    if (after !== undefined && !isSpace(after) && after !== ")") return null;
    const source = this.text.slice(this.pos + 1, close);
    this.pos = close + 1 + flags.length;
    return { t: "regex", source, flags: [...new Set(flags.replace(/[gy]/g, ""))].join("") };
  }

  /** A property test; undefined when the bracket text is no test (then it is a word). */
  private property(): QueryNode | null | undefined {
    const close = this.text.indexOf("]", this.pos + 1);
    if (close < 0) return undefined;
    const inner = this.text.slice(this.pos + 1, close);
    if (inner.trim() === "" || inner.includes("[") || inner.includes("\n")) return undefined;
    this.pos = close + 1;
    const colon = inner.indexOf(":");
    if (colon < 0) return { t: "prop", key: inner.trim() };
    const key = inner.slice(0, colon).trim();
    if (key === "") return null;
    let value = inner.slice(colon + 1).trim();
    if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.slice(1, -1);
    return value === "" ? { t: "prop", key } : { t: "prop", key, value };
  }

  private word(): QueryNode | null {
    const start = this.pos;
    while (this.pos < this.text.length) {
      const character = this.text[this.pos];
      if (isSpace(character) || (this.depth > 0 && character === ")")) break;
      this.pos++;
    }
    if (this.pos === start) return null;
    return { t: "term", text: this.text.slice(start, this.pos) };
  }

  private operatorValue(operator: LeafOperator | WrapOperator): QueryNode | null {
    const character = this.text[this.pos];
    if (character === undefined || isSpace(character)) return null;
    let value: QueryNode | null;
    if (character === '"') value = this.phrase();
    else if (character === "(") value = this.group();
    else if (character === "/" && (operator === "content" || operator === "section")) value = this.regex() ?? this.word();
    else value = this.word();
    if (!value) return null;
    if (operator === "content" || operator === "section") return { t: operator, node: value };
    return toOperatorLeaves(value, operator);
  }
}

/** Turns the terms and phrases of an operator's value into that operator's leaves. */
function toOperatorLeaves(node: QueryNode, operator: LeafOperator): QueryNode {
  switch (node.t) {
    case "term":
    case "phrase":
      return { t: operator, text: node.text };
    case "and":
    case "or":
      return { t: node.t, items: node.items.map((item) => toOperatorLeaves(item, operator)) };
    case "not":
      return { t: "not", item: toOperatorLeaves(node.item, operator) };
    default:
      return node;
  }
}

/** Parses a search query; null for an empty one. */
export function parseSearchQuery(text: string): QueryNode | null {
  return new QueryParser(String(text ?? "").trim()).parse();
}

/**
 * The leaves that count for the title bonus and the highlighting: those not
 * under an odd number of negations, looking inside content and section.
 */
export function collectPositiveLeaves(node: QueryNode | null, into: QueryNode[] = [], negated = false): QueryNode[] {
  if (!node) return into;
  switch (node.t) {
    case "and":
    case "or":
      for (const item of node.items) collectPositiveLeaves(item, into, negated);
      break;
    case "not":
      collectPositiveLeaves(node.item, into, !negated);
      break;
    case "content":
    case "section":
      collectPositiveLeaves(node.node, into, negated);
      break;
    default:
      if (!negated) into.push(node);
  }
  return into;
}
