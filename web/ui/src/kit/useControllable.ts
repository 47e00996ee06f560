import { useCallback, useRef, useState } from "react";

/**
 * A value that is controlled while `value` is not undefined and held inside
 * otherwise; `set` changes the inner value only when uncontrolled and always
 * tells `onChange`.
 */
export function useControllable<T>(
  value: T | undefined,
  defaultValue: T,
  onChange?: (next: T) => void,
): [T, (next: T) => void] {
  const [inner, setInner] = useState(defaultValue);
  const controlled = value !== undefined;
  const changeRef = useRef(onChange);
  changeRef.current = onChange;
  const set = useCallback(
    (next: T) => {
      if (!controlled) setInner(next);
      changeRef.current?.(next);
    },
    [controlled],
  );
  return [controlled ? value : inner, set];
}
