import type { SessionContext } from "@corvane/core";

/** The gallery's shared open state: which session opened it, or null when closed. */
interface GalleryState {
  readonly ctx: SessionContext | null;
}

type Listener = () => void;

let state: GalleryState = { ctx: null };
const listeners = new Set<Listener>();
let detachedHost: (() => void) | null = null;
let mountDetached: ((ctx: SessionContext) => () => void) | null = null;

function set(next: GalleryState): void {
  state = next;
  for (const listener of [...listeners]) listener();
}

/** The gallery's open state, for its host. */
export function galleryState(): GalleryState {
  return state;
}

/** Calls `listener` on every change of the open state. */
export function subscribeGallery(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** How a gallery is rendered when no host is mounted in the application; set once by the gallery module. */
export function setDetachedMount(mount: (ctx: SessionContext) => () => void): void {
  mountDetached = mount;
}

/** Opens the template gallery for a session, from anywhere. */
export function openTemplateGallery(ctx: SessionContext): void {
  set({ ctx });
  if (listeners.size === 0 && detachedHost === null && mountDetached !== null) detachedHost = mountDetached(ctx);
}

/** Closes the gallery (its chosen bundle, error and busy state are forgotten with it). */
export function closeGallery(): void {
  set({ ctx: null });
}

/** Closes the gallery and removes a detached host; run when the vault closes. */
export function closeTemplateGallery(): void {
  set({ ctx: null });
  const unmount = detachedHost;
  detachedHost = null;
  unmount?.();
}
