/** The bounds an archive from outside must stay within before anything is inflated. */
export interface ZipLimits {
  /** Entries in the central directory. */
  maxEntries: number;
  /** Sum of the declared uncompressed sizes of the files. */
  maxTotalBytes: number;
  /** Declared uncompressed size of one file. */
  maxEntryBytes: number;
  /** Uncompressed size divided by compressed size (compressed size counted as at least 1). */
  maxRatio: number;
  /** The ratio is checked only for files at least this large. */
  ratioFloorBytes: number;
}

/** The limits every archive is held to unless the engine's `zipLimits` option overrides a key. */
export const DEFAULT_ZIP_LIMITS: Readonly<ZipLimits> = Object.freeze({
  maxEntries: 100_000,
  maxTotalBytes: 1_073_741_824,
  maxEntryBytes: 536_870_912,
  maxRatio: 100,
  ratioFloorBytes: 4_194_304,
});

const LIMIT_KEYS = Object.keys(DEFAULT_ZIP_LIMITS) as (keyof ZipLimits)[];

/**
 * The defaults with `overrides` laid over them key by key. An override that is not
 * a number (or is NaN) is ignored, so a damaged setting can never lift every bound.
 */
export function resolveZipLimits(overrides?: Partial<ZipLimits> | null): ZipLimits {
  const limits: ZipLimits = { ...DEFAULT_ZIP_LIMITS };
  if (!overrides) return limits;
  for (const key of LIMIT_KEYS) {
    const value = Object.prototype.hasOwnProperty.call(overrides, key) ? overrides[key] : undefined;
    if (typeof value === "number" && !Number.isNaN(value)) limits[key] = value;
  }
  return limits;
}

/**
 * Whether a file of `size` bytes stored in `compressedSize` bytes has a ratio the
 * reader refuses as a possible zip bomb.
 */
export function exceedsRatio(size: number, compressedSize: number, limits: ZipLimits): boolean {
  return size >= limits.ratioFloorBytes && size / Math.max(1, compressedSize) > limits.maxRatio;
}
