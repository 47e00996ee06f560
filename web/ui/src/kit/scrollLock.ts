import { useLayoutEffect } from "react";

// Page-wide: how many locks are active and the body's overflow before the first.
let locks = 0;
let savedOverflow = "";

/** Hides the body's overflow while any lock is active; the last one to end restores it. */
export function useScrollLock(active: boolean): void {
  useLayoutEffect(() => {
    if (!active) return;
    if (locks === 0) {
      savedOverflow = document.body.style.overflow;
      document.body.style.overflow = "hidden";
    }
    locks += 1;
    return () => {
      locks -= 1;
      if (locks === 0) document.body.style.overflow = savedOverflow;
    };
  }, [active]);
}
