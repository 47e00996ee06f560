import { detectPlatform } from "@corvane/shared-types";

/** The object the Android host injects into the page; either method may be missing. */
export interface CorvaneAndroid {
  setSystemBars?(dark: boolean, background: string): void;
  moveToBack?(): void;
}

/** The Android shell's app interface that reports presses of the back button. */
interface AndroidAppInterface {
  onBackButton(handler: (event: { canGoBack: boolean }) => void): Promise<() => void> | (() => void);
}

/** The Android host object, when the page runs inside the Android shell. */
export function androidHost(): CorvaneAndroid | undefined {
  const candidate = (globalThis as { CorvaneAndroid?: unknown }).CorvaneAndroid;
  return typeof candidate === "object" && candidate !== null ? (candidate as CorvaneAndroid) : undefined;
}

/** Whether the page runs inside the Android shell. */
export function isAndroidShell(): boolean {
  const platform = detectPlatform();
  return platform.inShell && platform.kind === "android" && typeof window !== "undefined";
}

function androidAppInterface(): AndroidAppInterface | undefined {
  const shell = (globalThis as { __CORVANE__?: { app?: unknown } }).__CORVANE__;
  const app = shell?.app as AndroidAppInterface | undefined;
  return app && typeof app.onBackButton === "function" ? app : undefined;
}

/**
 * Calls `handler` with whether the web view could go back on each press of the
 * Android back button; elsewhere it never fires.
 */
export function onAndroidBack(handler: (canGoBack: boolean) => void): () => void {
  if (!isAndroidShell()) return () => {};
  let active = true;
  let unsubscribe: (() => void) | null = null;
  void (async () => {
    try {
      const app = androidAppInterface();
      if (!app) return;
      const off = await app.onBackButton((event) => {
        if (active) handler(event?.canGoBack === true);
      });
      // Unsubscribed before the subscription was in place: end it now.
      if (active) unsubscribe = off;
      else off();
    } catch {
      // Without the back-button interface the app simply gets no presses.
    }
  })();
  return () => {
    active = false;
    unsubscribe?.();
    unsubscribe = null;
  };
}

/** Sends the app to the background in the Android shell; nothing elsewhere. */
export function moveAppToBack(): void {
  if (!isAndroidShell()) return;
  androidHost()?.moveToBack?.();
}
