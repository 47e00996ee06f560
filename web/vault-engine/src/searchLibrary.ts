import MiniSearch, { type Options } from "minisearch";
import { PostingArena, TermFields, TermPostings } from "./termPostings";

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
/** The first hash of a token, before its code units are mixed in (FNV-1a). */
const HASH_SEED = 0x811c9dc5 | 0;
const HASH_PRIME = 0x01000193;
/** Places of the token table when it is made, and its code units' room. */
const TOKEN_PLACES_FIRST = 1 << 12;
const TOKEN_CHARS_FIRST = 1 << 15;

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

/** What the library keeps to itself, as far as `add` and `remove` need it. */
interface LibraryInternals {
  addDocumentId(id: unknown): number;
  saveStoredFields(shortId: number, document: unknown): void;
  addFieldLength(shortId: number, fieldId: number, count: number, length: number): void;
  removeFieldLength(shortId: number, fieldId: number, count: number, length: number): void;
  warnDocumentChanged(shortId: number, fieldId: number, term: string): void;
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

/** Spreads a token's hash over its low bits, which choose its place. */
function spread(hash: number): number {
  const mixed = Math.imul(hash ^ (hash >>> 16), 0x45d9f3b);
  return mixed ^ (mixed >>> 16);
}

/**
 * Every raw token filed (as the tokenizer cuts it, before lower-casing), found
 * by its code units where it stands in a text: a token met before costs no new
 * string. Each knows its term's postings by field and the field it was last
 * counted in.
 */
export class TokenTable {
  /** Open addressing: entry + 1 at each place, 0 when free (a power of two of them). */
  private places: Int32Array;
  private chars = new Uint16Array(TOKEN_CHARS_FIRST);
  private charsUsed = 0;
  private hashes: Int32Array;
  private starts: Int32Array;
  private lengths: Int32Array;
  /** The number of the field each token was last counted in. */
  stamps: Float64Array;
  /** The token's term in lower case, "" for the empty token. */
  terms: string[] = [];
  /** The term's postings by field as last looked up; null for the empty token, which is never filed. */
  fields: (TermFields | null)[] = [];
  count = 0;

  /** A table with room for half as many entries as `places`. */
  constructor(places = TOKEN_PLACES_FIRST) {
    this.places = new Int32Array(places);
    this.hashes = new Int32Array(places >>> 1);
    this.starts = new Int32Array(places >>> 1);
    this.lengths = new Int32Array(places >>> 1);
    this.stamps = new Float64Array(places >>> 1);
  }

  /** The entry of the token `text[start, end)` with this hash, or −1. */
  find(text: string, start: number, end: number, hash: number): number {
    const places = this.places;
    const mask = places.length - 1;
    const length = end - start;
    for (let place = spread(hash) & mask; ; place = (place + 1) & mask) {
      const entry = places[place]! - 1;
      if (entry < 0) return -1;
      if (this.hashes[entry] !== hash || this.lengths[entry] !== length) continue;
      const chars = this.chars;
      let at = this.starts[entry]!;
      let i = start;
      while (i < end && chars[at] === text.charCodeAt(i)) {
        at++;
        i++;
      }
      if (i === end) return entry;
    }
  }

  /**
   * Adds a token not in the table; answers its entry. Entries whose terms the
   * library dropped (and that were not counted in field `stamp`) go when the
   * table would grow, if they are most of it.
   */
  add(text: string, start: number, end: number, hash: number, term: string, fields: TermFields | null, stamp: number): number {
    if (this.count + 1 > this.places.length >>> 1) {
      let live = 0;
      for (let entry = 0; entry < this.count; entry++) if (this.isLive(entry, stamp)) live++;
      this.remake(live * 2 < this.count ? this.places.length : this.places.length * 2, stamp);
    }
    const length = end - start;
    if (this.charsUsed + length > this.chars.length) this.growChars(length);
    for (let i = start; i < end; i++) this.chars[this.charsUsed + i - start] = text.charCodeAt(i);
    const entry = this.count++;
    this.hashes[entry] = hash;
    this.starts[entry] = this.charsUsed;
    this.lengths[entry] = length;
    this.stamps[entry] = 0;
    this.terms[entry] = term;
    this.fields[entry] = fields;
    this.charsUsed += length;
    this.place(entry);
    return entry;
  }

  /** Whether an entry stays when the table is made afresh: its term is in the library, or it was counted in field `stamp`. */
  private isLive(entry: number, stamp: number): boolean {
    const fields = this.fields[entry]!;
    return fields === null || fields.size > 0 || this.stamps[entry] === stamp;
  }

  private place(entry: number): void {
    const places = this.places;
    const mask = places.length - 1;
    let place = spread(this.hashes[entry]!) & mask;
    while (places[place] !== 0) place = (place + 1) & mask;
    places[place] = entry + 1;
  }

  /**
   * Makes the table afresh with `size` places (never fewer than it has),
   * keeping the live entries in order. The entries move down in their own
   * arrays and only the places are laid out again: a table of a large vault
   * holds hundreds of thousands of tokens, and copying them one by one into
   * new arrays held the page for tens of milliseconds.
   */
  private remake(size: number, stamp: number): void {
    const { chars, hashes, starts, lengths, stamps, terms, fields } = this;
    let kept = 0;
    let charsUsed = 0;
    for (let entry = 0; entry < this.count; entry++) {
      if (!this.isLive(entry, stamp)) continue;
      const start = starts[entry]!;
      const length = lengths[entry]!;
      // Entries lie in the order of their code units: each moves down, never over one still to move.
      if (start !== charsUsed) chars.copyWithin(charsUsed, start, start + length);
      hashes[kept] = hashes[entry]!;
      starts[kept] = charsUsed;
      lengths[kept] = length;
      stamps[kept] = stamps[entry]!;
      terms[kept] = terms[entry]!;
      fields[kept] = fields[entry]!;
      charsUsed += length;
      kept++;
    }
    terms.length = kept;
    fields.length = kept;
    this.count = kept;
    this.charsUsed = charsUsed;
    if (size === this.places.length) {
      this.places.fill(0);
    } else {
      const entries = size >>> 1;
      this.hashes = withFirst(new Int32Array(entries), hashes, kept);
      this.starts = withFirst(new Int32Array(entries), starts, kept);
      this.lengths = withFirst(new Int32Array(entries), lengths, kept);
      this.stamps = withFirst(new Float64Array(entries), stamps, kept);
      this.places = new Int32Array(size);
    }
    for (let entry = 0; entry < kept; entry++) this.place(entry);
  }

  private growChars(length: number): void {
    const chars = new Uint16Array(Math.max(this.chars.length * 2, this.charsUsed + length));
    chars.set(this.chars.subarray(0, this.charsUsed));
    this.chars = chars;
  }
}

/** `room` holding the first `count` values of `values`. */
function withFirst<T extends Int32Array | Float64Array>(room: T, values: T, count: number): T {
  room.set(values.subarray(0, count) as never);
  return room;
}

/** A document being added or taken out token by token, and where its fields' scan stands. */
class DocumentChange {
  /** The next field, by its place in the library's list of fields. */
  field = 0;
  /** The text of the field being scanned; null between fields. */
  text: string | null = null;
  fieldId = 0;
  /** The number the field's tokens are counted under. */
  stamp = 0;
  /** The next code unit to read, the start of the token being read and its hash so far. */
  at = 0;
  start = 0;
  hash = HASH_SEED;

  constructor(
    readonly removing: boolean,
    readonly document: Record<string, unknown>,
    readonly id: unknown,
    readonly shortId: number,
  ) {}

  startField(text: string, fieldId: number, stamp: number): void {
    this.text = text;
    this.fieldId = fieldId;
    this.stamp = stamp;
    this.at = this.start = 0;
    this.hash = HASH_SEED;
  }
}

/**
 * The full-text library (MiniSearch) with its postings held compactly
 * (`TermPostings` in place of a Map per term and field), and a list of its
 * terms, so that the engine can ask which terms hold a text and read their
 * postings: which notes hold a word, and how often, without scanning them.
 * Searches and scores are the library's own; additions and removals file and
 * take out the same postings as the library's, and a large document's may be
 * done a few thousand tokens at a time (`beginAdd`, `beginRemove`, `advance`).
 */
export class SearchLibrary extends MiniSearch {
  /** Every term filed, in filing order; terms the library dropped since may remain (and come again). */
  private terms: string[] = [];
  /** The terms joined by line feeds (no term holds one), made on first need after a change. */
  private termText: string | null = null;
  /**
   * The length of `terms` past which it is next checked for terms gone: the
   * library counts its terms by walking its whole tree after any change, too
   * slow to do at every search.
   */
  private termsCheckAt = STALE_TERMS_MIN;
  /** Terms the tree dropped since `terms` was made from it, counted as they go. */
  private termsDropped = 0;
  /**
   * Whether the tree may have dropped terms `termsDropped` did not count (the
   * library's own changes, a new tree): only a walk of the tree tells then.
   */
  private dropsUncounted = false;
  private newTerm = false;
  /** Makes a new term's postings by field (which answer the part of a Map the library uses) and notes the term new. */
  private readonly newTermFields = (): never => {
    this.newTerm = true;
    return new TermFields() as never;
  };
  /** The blocks every term's postings are kept in. */
  private readonly arena = new PostingArena();

  /**
   * Each term's postings by field, as the library's term tree holds them: the
   * tree is walked (a slice of the term per level) only for terms not met yet.
   * Entries whose postings all went may remain; they are looked up again.
   * Used when the library files terms itself (a tokenizer of the caller's).
   */
  private termFields = new Map<string, TermFields>();
  /** The term tree `termFields` and `tokens` were read from. */
  private termFieldsOf: unknown = null;
  /** The size of `termFields` at which it is next checked for entries of terms gone. */
  private termFieldsCheckAt = STALE_TERMS_MIN;
  /** Raw tokens met, with their terms' postings. */
  private tokens = new TokenTable();
  /** Numbers the fields filed, to count each field's distinct tokens. */
  private fieldsCounted = 0;
  /** The current field's count of distinct tokens. */
  private distinct = 0;
  /** The change of a document begun and not yet done. */
  private change: DocumentChange | null = null;

  constructor(options: Options) {
    super(options);
  }

  /**
   * The library's own `add`, made without a list of each field's tokens, a set
   * of them or a string per token met before: the same tokens (the text cut at
   * each run of separators), the same distinct count per field, the same terms
   * in the same order. Filing a large vault made some gigabytes of such
   * garbage, which the page's collector had to take back while the user worked.
   */
  override add(document: Record<string, unknown>): void {
    this.beginAdd(document);
    this.finishChange();
  }

  /**
   * The library's own `remove`, made without re-reading each token's term in
   * the term tree: the tokens are found in the token table, as `add` finds
   * them. Each occurrence is taken out in the library's order (a term leaves
   * the tree at its last occurrence), so the tree ends as the library leaves
   * it. The library's own walked the tree three times per occurrence, which held
   * the page for over 100 ms when a note of 10,000 lines was saved.
   */
  override remove(document: Record<string, unknown>): void {
    this.beginRemove(document);
    this.finishChange();
  }

  /**
   * Begins adding a document, as `add` does, leaving its tokens to `advance`:
   * a note of many thousand lines is filed across several slices of the
   * page's time. Until the change is done, every read (a search, postings,
   * terms, counts) and every other change of the library finishes it first,
   * so no search ever sees it half done.
   */
  beginAdd(document: Record<string, unknown>): void {
    this.finishChange();
    const options = this._options;
    if (options.tokenize !== LIBRARY_TOKENIZE || options.processTerm !== LIBRARY_PROCESS_TERM) {
      super.add(document);
      return;
    }
    const { extractField, idField } = options;
    const internals = this as unknown as LibraryInternals;
    const id = extractField(document, idField);
    if (id == null) throw new Error(`MiniSearch: document does not have ID field "${idField}"`);
    if (this._idToShortId.has(id)) throw new Error(`MiniSearch: duplicate ID ${String(id)}`);
    this.checkTermTree();
    const shortId = internals.addDocumentId(id);
    internals.saveStoredFields(shortId, document);
    this.change = new DocumentChange(false, document, id, shortId);
  }

  /** Begins taking a document out, as `remove` does, leaving its tokens to `advance` (see `beginAdd`). */
  beginRemove(document: Record<string, unknown>): void {
    this.finishChange();
    const options = this._options;
    if (options.tokenize !== LIBRARY_TOKENIZE || options.processTerm !== LIBRARY_PROCESS_TERM) {
      this.dropsUncounted = true;
      super.remove(document);
      return;
    }
    const { extractField, idField } = options;
    const id = extractField(document, idField);
    if (id == null) throw new Error(`MiniSearch: document does not have ID field "${idField}"`);
    const shortId = this._idToShortId.get(id);
    if (shortId == null) throw new Error(`MiniSearch: cannot remove document with ID ${String(id)}: it is not in the index`);
    this.checkTermTree();
    this.change = new DocumentChange(true, document, id, shortId);
  }

  /** Whether a change begun with `beginAdd` or `beginRemove` is still to be done. */
  get changing(): boolean {
    return this.change !== null;
  }

  /** Files (or takes out) up to `tokens` more tokens of the change begun; answers whether it is done. */
  advance(tokens: number): boolean {
    const change = this.change;
    if (change === null) return true;
    const { extractField, stringifyField, fields } = this._options;
    let left = tokens;
    for (;;) {
      if (change.text === null) {
        if (change.field === fields.length) {
          this.change = null;
          if (change.removing) this.forget(change);
          return true;
        }
        const field = fields[change.field++]!;
        const value = extractField(change.document, field);
        if (value == null) continue;
        change.startField(stringifyField(value, field), this._fieldIds[field]!, ++this.fieldsCounted);
        this.distinct = 0;
      }
      if (left <= 0) return false;
      left = this.scanField(change, left);
    }
  }

  /** Does the rest of a change begun. */
  finishChange(): void {
    if (this.change !== null) this.advance(Number.POSITIVE_INFINITY);
  }

  /** Drops what the library keeps of a document taken out, its terms gone. */
  private forget(change: DocumentChange): void {
    this._storedFields.delete(change.shortId);
    this._documentIds.delete(change.shortId);
    this._idToShortId.delete(change.id);
    this._fieldLength.delete(change.shortId);
    this._documentCount -= 1;
  }

  /**
   * Files (or takes out) up to `budget` tokens of the field a change is in, as
   * the library's tokenizer cuts it (the pieces between runs of separators,
   * empty ones at either end), each hashed as it is read; counts the field's
   * distinct tokens in `distinct`, and its length once it is through. Answers
   * the tokens left of the budget.
   */
  private scanField(change: DocumentChange, budget: number): number {
    const text = change.text!;
    const { removing, fieldId, shortId, stamp } = change;
    const length = text.length;
    let { at, start, hash } = change;
    let left = budget;
    while (at < length) {
      let width = separatorAt(text, at);
      if (width === 0) {
        const code = text.charCodeAt(at++);
        hash = Math.imul(hash ^ code, HASH_PRIME);
        if (code >= 0xd800 && code <= 0xdbff && at < length) {
          const low = text.charCodeAt(at);
          if ((low & 0xfc00) === 0xdc00) {
            hash = Math.imul(hash ^ low, HASH_PRIME);
            at++;
          }
        }
        continue;
      }
      if (removing) this.unfileToken(text, start, at, hash, fieldId, shortId, stamp);
      else this.fileToken(text, start, at, hash, fieldId, shortId, stamp);
      do at += width;
      while (at < length && (width = separatorAt(text, at)) > 0);
      start = at;
      hash = HASH_SEED;
      if (--left === 0) {
        change.at = at;
        change.start = start;
        change.hash = hash;
        return 0;
      }
    }
    if (removing) this.unfileToken(text, start, length, hash, fieldId, shortId, stamp);
    else this.fileToken(text, start, length, hash, fieldId, shortId, stamp);
    const internals = this as unknown as LibraryInternals;
    // The library files a field's length before its terms and takes it out before them too: neither reads the other.
    if (removing) internals.removeFieldLength(shortId, fieldId, this._documentCount, this.distinct);
    else internals.addFieldLength(shortId, fieldId, this._documentCount - 1, this.distinct);
    change.text = null;
    return left - 1;
  }

  /**
   * Takes one occurrence of a token out of a document's field, as the
   * library's `removeTerm` does: the last occurrence takes the document's
   * posting, the last posting the field, the last field the term.
   */
  private unfileToken(text: string, start: number, end: number, hash: number, fieldId: number, documentId: number, stamp: number): void {
    const tokens = this.tokens;
    let entry = tokens.find(text, start, end, hash);
    let fields: TermFields | null;
    if (entry < 0) {
      const term = text.slice(start, end).toLowerCase();
      fields = term === "" ? null : this.filedFields(term);
      entry = tokens.add(text, start, end, hash, term, fields, stamp);
    } else {
      fields = tokens.fields[entry]!;
      if (fields !== null && fields.size === 0) tokens.fields[entry] = fields = this.filedFields(tokens.terms[entry]!);
    }
    if (tokens.stamps[entry] !== stamp) {
      tokens.stamps[entry] = stamp;
      this.distinct++;
    }
    if (fields === null) return;
    const term = tokens.terms[entry]!;
    const postings = fields.size === 0 ? undefined : fields.get(fieldId);
    const count = postings?.get(documentId);
    if (postings === undefined || count === undefined) {
      (this as unknown as LibraryInternals).warnDocumentChanged(documentId, fieldId, term);
      return;
    }
    if (count > 1) postings.set(documentId, count - 1);
    else if (postings.size > 1) postings.delete(documentId);
    else fields.delete(fieldId);
    if (fields.size === 0) {
      this._index.delete(term);
      this.termsDropped++;
    }
  }

  /** A term's postings by field as the term tree holds them; empty ones (never filed into) when the tree does not hold the term. */
  private filedFields(term: string): TermFields {
    return (this._index.get(term) as unknown as TermFields | undefined) ?? new TermFields();
  }

  /** Files one token of a field: counts it if the field had not had it yet, and files its term. */
  private fileToken(text: string, start: number, end: number, hash: number, fieldId: number, documentId: number, stamp: number): void {
    const tokens = this.tokens;
    let entry = tokens.find(text, start, end, hash);
    let fields: TermFields | null;
    if (entry < 0) {
      const term = text.slice(start, end).toLowerCase();
      fields = term === "" ? null : this.termFieldsFor(term);
      entry = tokens.add(text, start, end, hash, term, fields, stamp);
    } else {
      fields = tokens.fields[entry]!;
      // Postings that all went mean the library dropped the term from its tree.
      if (fields !== null && fields.size === 0) tokens.fields[entry] = fields = this.termFieldsFor(tokens.terms[entry]!);
    }
    if (tokens.stamps[entry] !== stamp) {
      tokens.stamps[entry] = stamp;
      this.distinct++;
    }
    if (fields !== null) this.filePosting(fields, fieldId, documentId);
  }

  /** Starts afresh the tables read from the term tree when the library made a new one. */
  private checkTermTree(): void {
    if (this.termFieldsOf !== this._index) {
      if (this.termFieldsOf !== null) this.dropsUncounted = true;
      this.termFieldsOf = this._index;
      this.termFields = new Map();
      this.tokens = new TokenTable();
    }
  }

  /** A term's postings by field from the term tree, made (and the term noted) when new. */
  private termFieldsFor(term: string): TermFields {
    const fields = this._index.fetch(term, this.newTermFields) as unknown as TermFields;
    if (this.newTerm) {
      this.newTerm = false;
      this.terms.push(term);
      this.termText = null;
    }
    return fields;
  }

  private filePosting(fields: TermFields, fieldId: number, documentId: number): void {
    const postings = fields.get(fieldId);
    if (postings === undefined) fields.set(fieldId, new TermPostings(documentId, 1, this.arena));
    else postings.set(documentId, (postings.get(documentId) ?? 0) + 1);
  }

  static {
    // The library's own step that files one occurrence of a term makes a Map per
    // term and field; this one makes compact postings and notes new terms.
    (SearchLibrary.prototype as unknown as { addTerm: unknown }).addTerm = SearchLibrary.prototype.fileTerm;
  }

  protected fileTerm(fieldId: number, documentId: number, term: string): void {
    this.checkTermTree();
    let fields = this.termFields.get(term);
    // Postings that all went mean the library dropped the term from its tree.
    if (fields === undefined || fields.size === 0) {
      fields = this.termFieldsFor(term);
      this.termFields.set(term, fields);
      // Entries of terms gone are dropped each time the table has doubled.
      if (this.termFields.size >= this.termFieldsCheckAt) {
        for (const [known, postings] of this.termFields) if (postings.size === 0) this.termFields.delete(known);
        this.termFieldsCheckAt = Math.max(STALE_TERMS_MIN, STALE_TERMS_FACTOR * this.termFields.size);
      }
    }
    this.filePosting(fields, fieldId, documentId);
  }

  // Reads of the library finish a change begun first.
  override search(...query: Parameters<MiniSearch["search"]>): ReturnType<MiniSearch["search"]> {
    this.finishChange();
    return super.search(...query);
  }

  override discard(id: unknown): void {
    this.finishChange();
    // The library takes a discarded document's terms out itself, later.
    this.dropsUncounted = true;
    super.discard(id);
  }

  override has(id: unknown): boolean {
    this.finishChange();
    return super.has(id);
  }

  override get documentCount(): number {
    this.finishChange();
    return super.documentCount;
  }

  override get termCount(): number {
    this.finishChange();
    return super.termCount;
  }

  /** The library's number for the document added last. */
  get lastShortId(): number {
    return this._nextId - 1;
  }

  /** The postings of a term in a field, if any document holds it there. */
  postings(term: string, field: string): TermPostings | undefined {
    this.finishChange();
    const fields = this._index.get(term) as unknown as TermFields | undefined;
    return fields?.get(this._fieldIds[field]);
  }

  /** The terms joined by line feeds, made now if a change left them to make (the engine does so between other work). */
  termsJoined(): string {
    this.finishChange();
    if (this.terms.length > this.termsCheckAt) {
      // The terms in the tree: the list less those counted going, unless only the library's own count (a walk of its tree) can tell.
      const uncounted = this.dropsUncounted || this.termFieldsOf !== this._index;
      const live = uncounted ? this.termCount : this.terms.length - this.termsDropped;
      this.termsDropped = this.terms.length - live;
      this.dropsUncounted = false;
      if (this.terms.length > STALE_TERMS_FACTOR * live) {
        this.terms = [...this._index.keys()];
        this.termText = null;
        this.termsDropped = 0;
      }
      this.termsCheckAt = Math.max(STALE_TERMS_MIN, STALE_TERMS_FACTOR * this.terms.length);
    }
    return (this.termText ??= "\n" + this.terms.join("\n") + "\n");
  }

  /** Whether `termsJoined` has work to do. */
  get termsStale(): boolean {
    return this.termText === null || this.terms.length > this.termsCheckAt;
  }

  /** Every term of the library that holds `text`, each once (none for a text with a line feed: no term has one). */
  termsHolding(text: string): string[] {
    this.finishChange();
    if (text === "" || text.includes("\n")) return [];
    const all = this.termsJoined();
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
