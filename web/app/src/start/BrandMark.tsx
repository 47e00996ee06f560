/**
 * The brand mark: three dots joined by two strokes. With `loading` it is the
 * loading mark, a status indicator whose parts draw in turn.
 */
export function BrandMark({ size, label, loading = false }: { size: number; label?: string; loading?: boolean }) {
  return (
    <svg
      className={loading ? "cr-loadingmark" : "cr-logomark"}
      width={size}
      height={size}
      viewBox="0 0 32 32"
      role={loading ? "status" : "img"}
      aria-label={label ?? (loading ? "Loading" : "Corvane")}
    >
      <path className="cr-mark__stroke" d="M8 22 L16 10" />
      <path className="cr-mark__stroke" d="M16 10 L24 22" />
      <circle className="cr-mark__dot" cx="8" cy="22" r="3" />
      <circle className="cr-mark__dot" cx="16" cy="10" r="3" />
      <circle className="cr-mark__dot" cx="24" cy="22" r="3" />
    </svg>
  );
}
