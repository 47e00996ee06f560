// A note's trigram signature: one bit for each run of three characters of its
// lower-case text (hashed into a fixed number of bits). A text holds a word
// only if it holds every three-character run of the word, so a signature
// missing one of the word's bits proves the text does not hold it, and the
// search need not scan the text. Bits shared by chance only cost a scan.

/** Bits of a signature: a few hundred bytes a note, and few bits shared by chance in notes of some pages. */
const SIGNATURE_BITS = 2048;
const SIGNATURE_WORDS = SIGNATURE_BITS / 32;
const BIT_SHIFT = 32 - Math.log2(SIGNATURE_BITS);

/** The signature bit of the three UTF-16 code units a, b, c. */
function trigramBit(a: number, b: number, c: number): number {
  return (Math.imul(a, 0x9e3779b1) ^ Math.imul(b, 0x85ebca77) ^ Math.imul(c, 0xc2b2ae3d)) >>> BIT_SHIFT;
}

/** The trigram signature of a text. */
export function trigramSignature(text: string): Uint32Array {
  const signature = new Uint32Array(SIGNATURE_WORDS);
  if (text.length < 3) return signature;
  let a = text.charCodeAt(0);
  let b = text.charCodeAt(1);
  for (let i = 2; i < text.length; i++) {
    const c = text.charCodeAt(i);
    const bit = trigramBit(a, b, c);
    signature[bit >>> 5] |= 1 << (bit & 31);
    a = b;
    b = c;
  }
  return signature;
}

/** The signature bits a text holding `word` must have; null when the word is too short to have any. */
export function trigramBits(word: string): Uint16Array | null {
  if (word.length < 3) return null;
  const bits = new Uint16Array(word.length - 2);
  for (let i = 0; i + 2 < word.length; i++) bits[i] = trigramBit(word.charCodeAt(i), word.charCodeAt(i + 1), word.charCodeAt(i + 2));
  return bits;
}

/** Whether a text with this signature may hold the word whose bits are given (false: it surely does not). */
export function mayHold(signature: Uint32Array, bits: Uint16Array): boolean {
  for (let i = 0; i < bits.length; i++) {
    const bit = bits[i];
    if ((signature[bit >>> 5] & (1 << (bit & 31))) === 0) return false;
  }
  return true;
}
