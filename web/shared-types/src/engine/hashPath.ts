/**
 * cyrb53: a fast 53-bit string hash over UTF-16 code units. Not cryptographic;
 * it names cache entries and snapshot folders, where only spread matters.
 */
export function cyrb53(text: string, seed = 0): number {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ unit, 2654435761);
    h2 = Math.imul(h2 ^ unit, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return 4294967296 * (2097151 & h2) + (h1 >>> 0);
}

/** Hex digits of a 53-bit hash: enough for any value below 2^56. */
const HASH_HEX_DIGITS = 14;
/** How much of the second hash is appended, making 20 digits in all. */
const SECOND_HASH_DIGITS = 6;
const SECOND_HASH_SEED = 7;

/**
 * A 20-digit lower-case hexadecimal name for a text: the seed-0 hash in 14
 * digits and the first 6 digits of the seed-7 hash. Names snapshot folders
 * and the parser fingerprint of the index cache, so its vectors never change.
 */
export function hashPath(text: string): string {
  const first = cyrb53(text, 0).toString(16).padStart(HASH_HEX_DIGITS, "0");
  const second = cyrb53(text, SECOND_HASH_SEED).toString(16).padStart(HASH_HEX_DIGITS, "0");
  return first + second.slice(0, SECOND_HASH_DIGITS);
}
