import { updateStore } from "@corvane/core";
import { useLayoutEffect, useRef, useSyncExternalStore, type RefObject } from "react";
import { UpdatePrompt } from "./UpdatePrompt";
import { UpdateToast } from "./UpdateToast";
import "./updates.css";

/**
 * The page-wide variable that lifts the notices above the update toasts: both
 * live at the bottom right, and neither may cover the other.
 */
const STACK_HEIGHT_VARIABLE = "--cr-update-stack-height";
/** The gap between the update toasts and the notices above them. */
const STACK_GAP_PX = 8;

/** Keeps the notices above this host while it is shown. */
function useStackHeight(host: RefObject<HTMLElement | null>, shown: boolean): void {
  useLayoutEffect(() => {
    const root = document.documentElement;
    const element = host.current;
    if (!shown || !element) {
      root.style.removeProperty(STACK_HEIGHT_VARIABLE);
      return;
    }
    const measure = () => root.style.setProperty(STACK_HEIGHT_VARIABLE, `${element.offsetHeight + STACK_GAP_PX}px`);
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      root.style.removeProperty(STACK_HEIGHT_VARIABLE);
    };
  }, [host, shown]);
}

/** The first-run question and the update toast, over the welcome screen and the workspace alike. */
export function UpdateToastHost() {
  const state = useSyncExternalStore(updateStore.subscribe, updateStore.get, updateStore.get);
  const host = useRef<HTMLElement | null>(null);
  const shown = state.prompt || (state.phase !== "idle" && state.update !== null);
  useStackHeight(host, shown);
  if (!shown) return null;
  return (
    <section ref={host} className="cr-toast-host cr-update-host" role="region" aria-label="Updates">
      {state.prompt ? <UpdatePrompt /> : null}
      <UpdateToast state={state} />
    </section>
  );
}
