// A small memo for pure text functions that notes call again and again with the
// same argument (link addresses, the tail of a bare URL): the reading view and
// the live preview render the whole note again on every change.

/** Options of a memo: how many answers it keeps and the longest argument worth keeping. */
export interface MemoLimits {
  entries: number;
  keyLength: number;
  /** The most characters of arguments kept in all, for memos of long texts. */
  totalKeyLength?: number;
}

/**
 * Wraps a pure function of one string. When the memo is full it starts afresh,
 * which keeps memory bounded without bookkeeping per hit; arguments longer than
 * `keyLength` are never kept.
 */
export function memoizeText<T>(compute: (text: string) => T, limits: MemoLimits): (text: string) => T {
  const answers = new Map<string, T>();
  const totalLimit = limits.totalKeyLength ?? Infinity;
  let total = 0;
  return (text) => {
    if (text.length > limits.keyLength) return compute(text);
    const known = answers.get(text);
    if (known !== undefined || answers.has(text)) return known as T;
    const answer = compute(text);
    if (answers.size >= limits.entries || total + text.length > totalLimit) {
      answers.clear();
      total = 0;
    }
    answers.set(text, answer);
    total += text.length;
    return answer;
  };
}
