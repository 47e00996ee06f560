// Tables over one line of text that let link and code-span parsing find their
// closers without rescanning: every search on a line is answered from tables
// built once, so a line of a megabyte of brackets, backticks or parentheses
// costs linear time.

const BACKSLASH = 0x5c;
const BACKTICK = 0x60;
const DIRECT_WORK_ALLOWANCE = 256;
const GIVE_UP = -2;

/** Lookup tables over `text[start, end)`, each built on first use. */
export class LineIndex {
  readonly text: string;
  readonly start: number;
  readonly end: number;
  private tickRuns: Map<number, number[]> | null = null;
  private brackets: Int32Array | null = null;
  private parenDepth: Int32Array | null = null;
  private parenDrop: Int32Array | null = null;
  private nextBlank: Int32Array | null = null;
  private escaped: Uint8Array | null = null;
  private readonly nextOf = new Map<string, Int32Array>();
  // Short searches scan the text directly; once they have cost more than a few
  // passes over the line, the tables take over, so the total stays linear.
  private directWork = 0;
  private readonly directBudget: number;

  constructor(text: string, start: number, end: number) {
    this.text = text;
    this.start = start;
    this.end = end;
    this.directBudget = 2 * (end - start) + DIRECT_WORK_ALLOWANCE;
  }

  /** Start of the next run of exactly `length` backticks that begins after `after`, or -1. */
  codeSpanCloser(after: number, length: number): number {
    const positions = this.runsByLength().get(length);
    if (!positions) return -1;
    let low = 0;
    let high = positions.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (positions[middle] <= after) low = middle + 1;
      else high = middle;
    }
    return low < positions.length ? positions[low] : -1;
  }

  /** The "]" that closes the "[" at `open` (escapes and code spans skipped), or -1. */
  closingBracket(open: number): number {
    if (!this.brackets) {
      const direct = this.scanForClosingBracket(open);
      if (direct !== GIVE_UP) return direct;
      this.brackets = this.matchBrackets();
    }
    const offset = open - this.start;
    return offset >= 0 && offset < this.brackets.length ? this.brackets[offset] : -1;
  }

  /** Whether the character at `position` follows an unescaped backslash. */
  isEscaped(position: number): boolean {
    if (!this.escaped) this.escaped = this.markEscapes();
    return this.escaped[position - this.start] === 1;
  }

  /**
   * The end of a bare link destination starting at `from`: the first blank, or the
   * ")" that leaves the parentheses opened after `from`. Answers -1 when a blank
   * or the line's end comes while parentheses are still open.
   */
  bareDestinationEnd(from: number): number {
    if (!this.parenDepth) {
      const direct = this.scanBareDestination(from);
      if (direct !== GIVE_UP) return direct;
      this.buildParenTables();
    }
    const offset = from - this.start;
    const blank = this.blankAfter(from);
    const drop = this.parenDrop![offset];
    const closeParen = drop < 0 ? -1 : this.start + drop - 1;
    if (closeParen >= 0 && closeParen < blank) return closeParen;
    return this.parenDepth![blank - this.start] === this.parenDepth![offset] ? blank : -1;
  }

  /** The first position at or after `from` holding a character at or below U+0020, or the end. */
  blankAfter(from: number): number {
    if (!this.nextBlank) {
      const length = this.end - this.start;
      const table = new Int32Array(length + 1);
      table[length] = this.end;
      for (let offset = length - 1; offset >= 0; offset--) {
        table[offset] = this.text.charCodeAt(this.start + offset) <= 0x20 ? this.start + offset : table[offset + 1];
      }
      this.nextBlank = table;
    }
    return this.nextBlank[from - this.start];
  }

  /** The first unescaped character of `characters` at or after `from`, or -1. */
  nextUnescaped(characters: string, from: number): number {
    if (from >= this.end) return -1;
    let table = this.nextOf.get(characters);
    if (!table) {
      const length = this.end - this.start;
      table = new Int32Array(length + 1);
      table[length] = -1;
      for (let offset = length - 1; offset >= 0; offset--) {
        const position = this.start + offset;
        table[offset] = characters.includes(this.text[position]) && !this.isEscaped(position) ? position : table[offset + 1];
      }
      this.nextOf.set(characters, table);
    }
    return table[from - this.start];
  }

  /** Whether a direct scan may still spend `steps`; answers false once the budget is gone. */
  private spend(steps: number): boolean {
    this.directWork += steps;
    return this.directWork <= this.directBudget;
  }

  /** Where a bracket scan goes on past an escape or a code span at `position`; -1 when neither starts there. */
  private skipEscapeOrCodeSpan(position: number): number {
    const { text, end } = this;
    const code = text.charCodeAt(position);
    if (code === BACKSLASH) return position + 2;
    if (code !== BACKTICK) return -1;
    let runEnd = position + 1;
    while (runEnd < end && text.charCodeAt(runEnd) === BACKTICK) runEnd++;
    const closer = this.codeSpanCloser(runEnd - 1, runEnd - position);
    return closer < 0 ? runEnd : closer + (runEnd - position);
  }

  private scanForClosingBracket(open: number): number {
    const { text, end } = this;
    let depth = 0;
    let position = open;
    while (position < end) {
      const skipped = this.skipEscapeOrCodeSpan(position);
      if (skipped >= 0) {
        position = skipped;
        continue;
      }
      const code = text.charCodeAt(position);
      if (code === 0x5b) depth++;
      else if (code === 0x5d && --depth === 0) return this.spend(position - open) ? position : GIVE_UP;
      position++;
    }
    return this.spend(end - open) ? -1 : GIVE_UP;
  }

  private scanBareDestination(from: number): number {
    const { text, end } = this;
    let depth = 0;
    let position = from;
    while (position < end) {
      const code = text.charCodeAt(position);
      if (code <= 0x20) break;
      if (code === BACKSLASH && position + 1 < end) {
        position += 2;
        continue;
      }
      if (code === 0x28) depth++;
      else if (code === 0x29 && depth-- === 0) break;
      position++;
    }
    if (!this.spend(position - from)) return GIVE_UP;
    return depth <= 0 ? position : -1;
  }

  private runsByLength(): Map<number, number[]> {
    if (this.tickRuns) return this.tickRuns;
    const runs = new Map<number, number[]>();
    const { text, end } = this;
    let position = this.start;
    while (position < end) {
      if (text.charCodeAt(position) !== BACKTICK) {
        position++;
        continue;
      }
      let runEnd = position + 1;
      while (runEnd < end && text.charCodeAt(runEnd) === BACKTICK) runEnd++;
      const length = runEnd - position;
      let list = runs.get(length);
      if (!list) runs.set(length, (list = []));
      list.push(position);
      position = runEnd;
    }
    this.tickRuns = runs;
    return runs;
  }

  private markEscapes(): Uint8Array {
    const flags = new Uint8Array(this.end - this.start + 1);
    for (let position = this.start; position < this.end; position++) {
      if (this.text.charCodeAt(position) === BACKSLASH && position + 1 < this.end) {
        flags[position + 1 - this.start] = 1;
        position++;
      }
    }
    return flags;
  }

  private matchBrackets(): Int32Array {
    const matches = new Int32Array(this.end - this.start).fill(-1);
    const open: number[] = [];
    const { text, end } = this;
    let position = this.start;
    while (position < end) {
      const skipped = this.skipEscapeOrCodeSpan(position);
      if (skipped >= 0) {
        position = skipped;
        continue;
      }
      const code = text.charCodeAt(position);
      if (code === 0x5b) open.push(position);
      else if (code === 0x5d && open.length > 0) matches[open.pop()! - this.start] = position;
      position++;
    }
    return matches;
  }

  // Parenthesis depth before each position (escaped parentheses count nothing), and
  // for each position the first later offset where the depth falls below it.
  private buildParenTables(): void {
    const length = this.end - this.start;
    const depth = new Int32Array(length + 1);
    let current = 0;
    for (let offset = 0; offset < length; offset++) {
      depth[offset] = current;
      const code = this.text.charCodeAt(this.start + offset);
      if (code === BACKSLASH && offset + 1 < length) {
        depth[offset + 1] = current;
        offset++;
        continue;
      }
      if (code === 0x28) current++;
      else if (code === 0x29) current--;
    }
    depth[length] = current;
    const drop = new Int32Array(length + 1);
    const stack: number[] = [];
    for (let offset = length; offset >= 0; offset--) {
      while (stack.length > 0 && depth[stack[stack.length - 1]] >= depth[offset]) stack.pop();
      drop[offset] = stack.length > 0 ? stack[stack.length - 1] : -1;
      stack.push(offset);
    }
    this.parenDepth = depth;
    this.parenDrop = drop;
  }
}
