import MiniSearch, { type Options } from "minisearch";
import { TermPostings } from "./termPostings";

/** What separates the library's terms: its default tokenizer splits texts at these characters. */
const TERM_SEPARATOR = /[\n\r\p{Z}\p{P}]/u;
/** The term list is rebuilt from the library once it holds this many times the library's terms. */
const STALE_TERMS_FACTOR = 2;
const STALE_TERMS_MIN = 1024;

/** The library's own tokenizer and term processing: the library's `add` is done here without lists of tokens when they are in use. */
const LIBRARY_TOKENIZE: unknown = MiniSearch.getDefault("tokenize");
const LIBRARY_PROCESS_TERM: unknown = MiniSearch.getDefault("processTerm");
/** Whether each character below 128 is one the tokenizer splits at. */
const ASCII_SEPARATORS = Uint8Array.from({ length: 128 }, (_, code) => (TERM_SEPARATOR.test(String.fromCharCode(code)) ? 1 : 0));
/** The same for the other characters of 16 bits as they are met: 0 not yet known, 1 a separator, 2 not. */
let wideSeparators: Uint8Array | null = null;
/** Raw tokens remembered per document (to count a field's distinct ones) before the table is made afresh. */
const SEEN_TOKENS_KEPT = 4096;

/** How many code units of separator start at `at` (0 when none): the tokenizer reads characters beyond 16 bits whole. */
function separatorAt(text: string, at: number): number {
  const code = text.charCodeAt(at);
  if (code < 128) return ASCII_SEPARATORS[code]!;
  if (code >= 0xd800 && code <= 0xdbff && at + 1 < text.length) {
    const low = text.charCodeAt(at + 1);
    if (low >= 0xdc00 && low <= 0xdfff) return TERM_SEPARATOR.test(text.slice(at, at + 2)) ? 2 : 0;
  }
  wideSeparators ??= new Uint8Array(0x10000);
  let known = wideSeparators[code]!;
  if (known === 0) wideSeparators[code] = known = TERM_SEPARATOR.test(String.fromCharCode(code)) ? 1 : 2;
  return known === 1 ? 1 : 0;
}

/** What the library keeps to itself, as far as `add` needs it. */
interface LibraryInternals {
  addDocumentId(id: unknown): number;
  saveStoredFields(shortId: number, document: unknown): void;
  addFieldLength(shortId: number, fieldId: number, count: number, length: number): void;
}

/** Whether a text holds a character at which the library's tokenizer splits texts. */
export function holdsTermSeparator(text: string): boolean {
  return TERM_SEPARATOR.test(text);
}

/** Non-overlapping occurrences of `needle` in `text`, from the left. */
export function occurrences(text: string, needle: string): number {
  let count = 0;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) count++;
  return count;
}

/**
 * The full-text library (MiniSearch) with its postings held compactly
 * (`TermPostings` in place of a Map per term and field), and a list of its
 * terms, so that the engine can ask which terms hold a text and read their
 * postings: which notes hold a word, and how often, without scanning them.
 * Searches, scores, additions and removals are the library's own.
 */
export class SearchLibrary extends MiniSearch {
  /** Every term filed, in filing order; terms the library dropped since may remain (and come again). */
  private terms: string[] = [];
  /** The terms joined by line feeds (no term holds one), made on first need after a change. */
  private termText: string | null = null;
  private newTerm = false;
  private readonly newTermFields = () => {
    this.newTerm = true;
    return new Map<number, Map<number, number>>();
  };

  /**
   * Each term's postings by field, as the library's term tree holds them: the
   * tree is walked (a slice of the term per level) only for terms not met yet.
   * Entries whose postings all went may remain; they are looked up again.
   */
  private termFields = new Map<string, Map<number, TermPostings>>();
  /** The term tree `termFields` was read from. */
  private termFieldsOf: unknown = null;
  /** The size of `termFields` at which it is next checked for entries of terms gone. */
  private termFieldsCheckAt = STALE_TERMS_MIN;
  /** Raw token → the number of the field it was last met in, to count each field's distinct tokens. */
  private seenTokens = new Map<string, number>();
  private fieldsCounted = 0;

  constructor(options: Options) {
    super(options);
  }

  /**
   * The library's own `add`, made without a list of each field's tokens and a
   * set of them: the same tokens (the text cut at each run of separators), the
   * same distinct count per field, the same terms in the same order. Filing a
   * large vault made some gigabytes of such lists, which the page's collector
   * had to take back while the user worked.
   */
  override add(document: Record<string, unknown>): void {
    const options = this._options;
    if (options.tokenize !== LIBRARY_TOKENIZE || options.processTerm !== LIBRARY_PROCESS_TERM) {
      super.add(document);
      return;
    }
    const { extractField, stringifyField, fields, idField } = options;
    const internals = this as unknown as LibraryInternals;
    const id = extractField(document, idField);
    if (id == null) throw new Error(`MiniSearch: document does not have ID field "${idField}"`);
    if (this._idToShortId.has(id)) throw new Error(`MiniSearch: duplicate ID ${String(id)}`);
    const shortId = internals.addDocumentId(id);
    internals.saveStoredFields(shortId, document);
    const seen = this.seenTokens;
    for (const field of fields) {
      const value = extractField(document, field);
      if (value == null) continue;
      const text = stringifyField(value, field);
      const fieldId = this._fieldIds[field]!;
      const stamp = ++this.fieldsCounted;
      let distinct = 0;
      this.forEachToken(text, (token) => {
        if (seen.get(token) !== stamp) {
          seen.set(token, stamp);
          distinct++;
        }
        const term = token.toLowerCase();
        if (term) this.fileTerm(fieldId, shortId, term);
      });
      // Filed after the terms here, before them by the library: neither reads the other.
      internals.addFieldLength(shortId, fieldId, this._documentCount - 1, distinct);
    }
    if (seen.size > SEEN_TOKENS_KEPT) this.seenTokens = new Map();
  }

  /** Hands over the pieces of `text` between runs of separators, as the library's tokenizer cuts it (empty ones at either end). */
  private forEachToken(text: string, use: (token: string) => void): void {
    const length = text.length;
    let start = 0;
    for (let at = 0; at < length; ) {
      let width = separatorAt(text, at);
      if (width === 0) {
        const code = text.charCodeAt(at);
        at += code >= 0xd800 && code <= 0xdbff && at + 1 < length && (text.charCodeAt(at + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
        continue;
      }
      use(text.slice(start, at));
      do at += width;
      while (at < length && (width = separatorAt(text, at)) > 0);
      start = at;
    }
    use(text.slice(start));
  }

  static {
    // The library's own step that files one occurrence of a term makes a Map per
    // term and field; this one makes compact postings and notes new terms.
    (SearchLibrary.prototype as unknown as { addTerm: unknown }).addTerm = SearchLibrary.prototype.fileTerm;
  }

  protected fileTerm(fieldId: number, documentId: number, term: string): void {
    if (this.termFieldsOf !== this._index) {
      this.termFieldsOf = this._index;
      this.termFields = new Map();
    }
    let fields = this.termFields.get(term);
    // Postings that all went mean the library dropped the term from its tree.
    if (fields === undefined || fields.size === 0) {
      fields = this._index.fetch(term, this.newTermFields) as unknown as Map<number, TermPostings>;
      if (this.newTerm) {
        this.newTerm = false;
        this.terms.push(term);
        this.termText = null;
      }
      this.termFields.set(term, fields);
      // Entries of terms gone are dropped each time the table has doubled.
      if (this.termFields.size >= this.termFieldsCheckAt) {
        for (const [known, postings] of this.termFields) if (postings.size === 0) this.termFields.delete(known);
        this.termFieldsCheckAt = Math.max(STALE_TERMS_MIN, STALE_TERMS_FACTOR * this.termFields.size);
      }
    }
    const postings = fields.get(fieldId);
    if (postings === undefined) fields.set(fieldId, new TermPostings(documentId, 1));
    else postings.set(documentId, (postings.get(documentId) ?? 0) + 1);
  }

  /** The library's number for the document added last. */
  get lastShortId(): number {
    return this._nextId - 1;
  }

  /** The postings of a term in a field, if any document holds it there. */
  postings(term: string, field: string): TermPostings | undefined {
    const fields = this._index.get(term) as unknown as Map<number, TermPostings> | undefined;
    return fields?.get(this._fieldIds[field]);
  }

  /** Every term of the library that holds `text`, each once (none for a text with a line feed: no term has one). */
  termsHolding(text: string): string[] {
    if (text === "" || text.includes("\n")) return [];
    if (this.terms.length > STALE_TERMS_MIN && this.terms.length > STALE_TERMS_FACTOR * this.termCount) {
      this.terms = [...this._index.keys()];
      this.termText = null;
    }
    const all = (this.termText ??= "\n" + this.terms.join("\n") + "\n");
    const found = new Set<string>();
    for (let at = all.indexOf(text); at >= 0; ) {
      const start = all.lastIndexOf("\n", at) + 1;
      const end = all.indexOf("\n", at + text.length);
      const term = all.slice(start, end);
      if (this._index.has(term)) found.add(term);
      at = all.indexOf(text, end);
    }
    return [...found];
  }
}
