// Note texts kept in the index cache's text until something reads them: an
// opening takes every note's record at once, and copying every note text out
// of a large cache is most of what it would otherwise cost.
import type { IndexedNote, IndexedResolution, NoteRecord } from "./indexRecords";

/** Characters JSON does not allow unescaped inside a string. */
const CONTROL_CHARACTERS = /[\u0000-\u001f]/g;
const BACKSLASH = 0x5c;
const LETTER_U = 0x75;
/** The length of an escape of one UTF-16 code unit by its number ("\\u" and four digits). */
const UNIT_ESCAPE_LENGTH = 6;

function escapeControl(character: string): string {
  return "\\u" + character.charCodeAt(0).toString(16).padStart(4, "0");
}

/** A JSON string (quotes included) decoded; a raw control character in it is taken as itself. */
function decodeString(json: string): string {
  try {
    return JSON.parse(json) as string;
  } catch {
    return JSON.parse(json.replace(CONTROL_CHARACTERS, escapeControl)) as string;
  }
}

/**
 * A piece of an index cache's text that something holds until it is read: a
 * note's text, its lists, its frontmatter or its resolutions. Each keeps the
 * whole cache text alive (hundreds of megabytes in a large vault) until it
 * takes out what it needs, which `takeOut` does at once.
 */
export interface WaitingPiece {
  /** Takes out of the cache text what the piece will need, and lets the text go. */
  takeOut(): void;
}

/**
 * What a piece of a cache text is read from: the text itself, or its
 * characters held as bytes (see `CacheTextBytes`). Both answer by the
 * text's own places.
 */
export interface TextSource {
  /** The characters from `start` to just before `end`. */
  slice(start: number, end: number): string;
  /** The character at `at`, by its number. */
  charCodeAt(at: number): number;
}

/** Decodes a cache text's bytes, which are ASCII: one character each. */
const ASCII_DECODER = new TextDecoder("utf-8");
const ENCODER = new TextEncoder();
const NO_BYTES = new Uint8Array(0);

/** What `ArrayBuffer` has in script engines that hand a buffer's memory over (not in every library's types). */
interface Transferable0 {
  transfer?(length: number): ArrayBuffer;
}

/**
 * A cache text held as its bytes, one a character (every character of it is
 * ASCII), rather than as a string. A large vault's cache text is hundreds of
 * megabytes that the pieces waiting in it hold until the fill after the
 * opening takes them out; a string so large, once let go, stays in a page's
 * heap until its next full collection, which may come minutes later. Bytes
 * are given back at once by `release`, once every piece has been taken out.
 */
export class CacheTextBytes implements TextSource {
  private released = false;

  constructor(private bytes: Uint8Array) {}

  /**
   * The text held as bytes when every character of it is ASCII; otherwise the
   * text itself (a character of more than one byte would move the places).
   */
  static of(text: string): TextSource {
    const bytes = new Uint8Array(text.length);
    const { read, written } = ENCODER.encodeInto(text, bytes);
    return read === text.length && written === text.length ? new CacheTextBytes(bytes) : text;
  }

  slice(start: number, end: number): string {
    return ASCII_DECODER.decode(this.held.subarray(start, end));
  }

  charCodeAt(at: number): number {
    return this.held[at] ?? Number.NaN;
  }

  /**
   * Gives the bytes' memory back now. A piece read after it fails (its
   * text no longer at hand) rather than reading as empty.
   */
  release(): void {
    if (this.released) return;
    const bytes = this.bytes;
    this.released = true;
    this.bytes = NO_BYTES;
    const buffer = bytes.buffer as ArrayBuffer & Transferable0;
    // Moved into a buffer of nothing, the memory is freed at once rather than at a collection.
    if (bytes.byteOffset === 0 && bytes.byteLength === buffer.byteLength && typeof buffer.transfer === "function") buffer.transfer(0);
  }

  private get held(): Uint8Array {
    if (this.released) throw new Error("The index cache's text was let go once its notes were read");
    return this.bytes;
  }
}

/**
 * Every piece still waiting in one cache text. The fill after an opening takes
 * them out a few at a time, so that the text is let go soon after the opening
 * rather than once the last note happens to be read (which a large vault's
 * fill may not come to for minutes). Each piece holds its group, and only the
 * pieces do: a group whose pieces are all gone (their vault closed) goes too.
 */
export class WaitingPieces {
  private pieces: WaitingPiece[] = [];
  private next = 0;
  /** The bytes the pieces are read from, given back once every piece is taken out. */
  private held: CacheTextBytes[] = [];

  add(piece: WaitingPiece): void {
    this.pieces.push(piece);
  }

  /** Holds bytes some pieces are read from, until they are all taken out. */
  hold(bytes: CacheTextBytes): void {
    this.held.push(bytes);
  }

  /** Whether some pieces have not been taken out yet. */
  get waiting(): boolean {
    return this.next < this.pieces.length;
  }

  /** Takes out up to `count` pieces. */
  takeOut(count: number): void {
    const end = Math.min(this.pieces.length, this.next + count);
    for (; this.next < end; this.next++) this.pieces[this.next]!.takeOut();
    if (this.next === this.pieces.length) {
      this.pieces = [];
      this.next = 0;
      for (const bytes of this.held) bytes.release();
      this.held = [];
    }
  }
}

/** The groups of pieces read from cache texts, while some of their pieces wait (weakly: see `WaitingPieces`). */
let waitingGroups: WeakRef<WaitingPieces>[] = [];

/** Marks a group of pieces to be taken out by the next fill. */
export function awaitTakingOut(group: WaitingPieces): void {
  if (group.waiting) waitingGroups.push(new WeakRef(group));
}

/** The first group some of whose pieces still wait; groups done or gone are dropped. */
function firstWaitingGroup(): WaitingPieces | undefined {
  while (waitingGroups.length > 0) {
    const group = waitingGroups[0]!.deref();
    if (group?.waiting) return group;
    waitingGroups = waitingGroups.slice(1);
  }
  return undefined;
}

/** Whether some piece read from a cache text still waits in it. */
export function piecesWaitInCacheTexts(): boolean {
  return firstWaitingGroup() !== undefined;
}

/** Takes out up to `count` pieces still waiting in cache texts. */
export function takeOutWaitingPieces(count: number): void {
  firstWaitingGroup()?.takeOut(count);
}

/**
 * A piece of a cache text held by where it stands until it is taken out: the
 * source text and the group of pieces waiting in it are kept until then, and
 * both let go at once after. Every kind of waiting piece is one of these, so
 * that a note's several pieces each cost one small object.
 */
export abstract class TextPlace implements WaitingPiece {
  /** The cache text, while the piece waits in it. */
  protected source: TextSource | null;
  /** The group of pieces waiting in the same text, kept while this one waits. */
  private group: WaitingPieces | null;

  constructor(
    source: TextSource,
    /** Where the piece starts in the text. */
    protected readonly start: number,
    /** Just past its end. */
    protected readonly end: number,
    group: WaitingPieces | null,
  ) {
    this.source = source;
    this.group = group;
    group?.add(this);
  }

  /** The piece's JSON text, or null once it has been taken out. */
  protected get json(): string | null {
    return this.source === null ? null : this.source.slice(this.start, this.end);
  }

  /** Lets the text and the group go: the piece no longer waits. */
  protected letGo(): void {
    this.source = null;
    this.group = null;
  }

  abstract takeOut(): void;
}

/**
 * A JSON string standing in a larger text, decoded when first read. Its escapes
 * were checked when it was found; a raw control character (which JSON does not
 * allow there) is taken as itself. Once decoded, the larger text is let go.
 */
export class CachedText extends TextPlace {
  private decoded: string | null = null;

  constructor(
    source: TextSource,
    /** Where the string's opening quote stands. */
    start: number,
    /** Just past its closing quote. */
    end: number,
    group: WaitingPieces | null = null,
  ) {
    super(source, start, end, group);
  }

  get text(): string {
    if (this.decoded !== null) return this.decoded;
    const text = decodeString(this.json!);
    this.letGo();
    this.decoded = text;
    return text;
  }

  /** Decodes the text now; one that does not decode keeps waiting, to fail where it is read. */
  takeOut(): void {
    if (this.decoded !== null) return;
    try {
      void this.text;
    } catch {
      // Read where it is needed, it fails there as it would have.
    }
  }

  /** The text's first `length` characters (all of it when shorter), decoding no more of it than that. */
  head(length: number): string {
    if (this.decoded !== null) return this.decoded.slice(0, length);
    const source = this.source!;
    const last = this.end - 1;
    let at = this.start + 1;
    for (let count = 0; count < length && at < last; count++) {
      if (source.charCodeAt(at) !== BACKSLASH) at++;
      else at += source.charCodeAt(at + 1) === LETTER_U ? UNIT_ESCAPE_LENGTH : 2;
    }
    return decodeString('"' + source.slice(this.start + 1, at) + '"');
  }
}

/** A note's text: as it is, or waiting in the cache's text. */
export type NoteText = string | CachedText;

/** The text itself. */
export function textOf(text: NoteText): string {
  return typeof text === "string" ? text : text.text;
}

/**
 * The empty list every note taken from the cache starts with, for its
 * resolutions and its link keys: the store replaces either list whole, never
 * changing it in place, and an opening takes tens of thousands of notes.
 */
const NONE_YET = Object.freeze([]) as unknown as never[];

/** The store's entry for a note taken from the cache: its text is decoded when first read. */
export class CachedNote implements IndexedNote {
  resolved: IndexedResolution[] = NONE_YET;
  linkKeys: string[] = NONE_YET;

  constructor(
    public record: NoteRecord,
    private readonly cached: CachedText,
    public bodyStart: number,
    public bodyStartLine: number,
  ) {}

  get content(): string {
    return this.cached.text;
  }

  /** The text's first `length` characters, without decoding the rest while it waits. */
  contentHead(length: number): string {
    return this.cached.head(length);
  }
}
