import { setPlatformAttributes } from "../appearance/appearance";
import { getAppPlatform } from "../platform/appPlatform";
import { uiStore, type UiStore } from "./uiStore";

/** Windows narrower than this many CSS pixels use the mobile layout. */
export const MOBILE_LAYOUT_MAX_WIDTH = 720;
/** Above this many pixels hidden at the bottom, the on-screen keyboard counts as shown. */
export const KEYBOARD_VISIBLE_MIN_PX = 80;

/** Whether the single-pane layout applies: on a mobile platform, or in a window narrower than 720 px. */
export function isMobileLayout(width: number, isMobile: boolean): boolean {
  return isMobile || width < MOBILE_LAYOUT_MAX_WIDTH;
}

/** What the tracker needs to know of the platform. */
export interface ViewportPlatform {
  readonly kind: string;
  readonly isMobile: boolean;
}

/** What `trackViewport` works on; every field defaults to the page's own. */
export interface TrackViewportOptions {
  platform?: ViewportPlatform;
  store?: UiStore;
  win?: Window;
}

/** The document's platform mark: "windows" and "android" as they are, every other kind "web". */
function platformMark(kind: string): string {
  return kind === "windows" || kind === "android" ? kind : "web";
}

/**
 * Keeps the layout family and the visible viewport in step with the window:
 * sets `mobileLayout`, the document's `data-platform` and `data-mobile`,
 * `--cr-vvh`, `--cr-kb` and `data-keyboard`, at once and then at most once per
 * animation frame after window resizes and visual-viewport resizes or scrolls.
 * Answers the remover.
 */
export function trackViewport(options: TrackViewportOptions = {}): () => void {
  const win = options.win ?? window;
  const store = options.store ?? uiStore;
  const platform = options.platform ?? getAppPlatform().info;
  const root = win.document.documentElement;
  let frame: number | null = null;

  const apply = () => {
    frame = null;
    const mobile = isMobileLayout(win.innerWidth, platform.isMobile);
    store.setMobileLayout(mobile);
    setPlatformAttributes({ platform: platformMark(platform.kind), mobile }, root);
    const viewport = win.visualViewport;
    const visibleHeight = viewport ? viewport.height : win.innerHeight;
    const hidden = viewport ? Math.max(0, Math.round(win.innerHeight - viewport.height - viewport.offsetTop)) : 0;
    root.style.setProperty("--cr-vvh", `${Math.round(visibleHeight)}px`);
    root.style.setProperty("--cr-kb", `${hidden}px`);
    if (hidden > KEYBOARD_VISIBLE_MIN_PX) root.setAttribute("data-keyboard", "");
    else root.removeAttribute("data-keyboard");
  };
  const schedule = () => {
    if (frame === null) frame = win.requestAnimationFrame(apply);
  };

  apply();
  const viewport = win.visualViewport;
  win.addEventListener("resize", schedule);
  viewport?.addEventListener("resize", schedule);
  viewport?.addEventListener("scroll", schedule);
  return () => {
    win.removeEventListener("resize", schedule);
    viewport?.removeEventListener("resize", schedule);
    viewport?.removeEventListener("scroll", schedule);
    if (frame !== null) win.cancelAnimationFrame(frame);
    frame = null;
  };
}
