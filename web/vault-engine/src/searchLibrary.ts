import MiniSearch, { type Options } from "minisearch";
import { TermPostings } from "./termPostings";

/** What separates the library's terms: its default tokenizer splits texts at these characters. */
const TERM_SEPARATOR = /[\n\r\p{Z}\p{P}]/u;
/** The term list is rebuilt from the library once it holds this many times the library's terms. */
const STALE_TERMS_FACTOR = 2;
const STALE_TERMS_MIN = 1024;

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

  constructor(options: Options) {
    super(options);
  }

  static {
    // The library's own step that files one occurrence of a term makes a Map per
    // term and field; this one makes compact postings and notes new terms.
    (SearchLibrary.prototype as unknown as { addTerm: unknown }).addTerm = SearchLibrary.prototype.fileTerm;
  }

  protected fileTerm(fieldId: number, documentId: number, term: string): void {
    const fields = this._index.fetch(term, this.newTermFields) as unknown as Map<number, TermPostings>;
    if (this.newTerm) {
      this.newTerm = false;
      this.terms.push(term);
      this.termText = null;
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
