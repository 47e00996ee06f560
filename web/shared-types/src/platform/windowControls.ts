import { isDesktopShell } from "./platformInfo";
import { shellBridgeGlobal, type ShellBridgeGlobal } from "./shellGlobal";

/** The current window of the shell, or undefined where the window controls do nothing. */
function currentWindow(): ShellBridgeGlobal | undefined {
  return isDesktopShell() ? shellBridgeGlobal() : undefined;
}

async function run(action: (shell: ShellBridgeGlobal) => unknown): Promise<void> {
  const shell = currentWindow();
  if (!shell) return;
  try {
    await action(shell);
  } catch (error) {
    console.warn("[corvane] window control failed", error);
  }
}

/** Minimises the shell's window. */
export function minimizeWindow(): Promise<void> {
  return run((shell) => shell.minimize?.());
}

/** Maximises the shell's window, or restores it when it is maximised. */
export function toggleMaximizeWindow(): Promise<void> {
  return run((shell) => shell.toggleMaximize?.());
}

/** Closes the shell's window (and so the program). */
export function closeWindow(): Promise<void> {
  return run((shell) => shell.close?.());
}

/** Whether the shell's window is maximised; false outside the desktop shell. */
export async function isWindowMaximized(): Promise<boolean> {
  const shell = currentWindow();
  if (!shell?.isMaximized) return false;
  try {
    return (await shell.isMaximized()) === true;
  } catch {
    return false;
  }
}

/**
 * Calls `callback` with the maximised state after each resize of the window, only
 * when it differs from the last one reported (the first resize always reports).
 */
export function onWindowMaximizedChange(callback: (maximized: boolean) => void): () => void {
  const shell = currentWindow();
  if (!shell || typeof window === "undefined") return () => {};
  let last: boolean | undefined;
  let active = true;
  let pending = Promise.resolve();
  const onResize = () => {
    // Reads are chained so that answers arrive in resize order.
    pending = pending.then(async () => {
      const maximized = await isWindowMaximized();
      if (!active || maximized === last) return;
      last = maximized;
      try {
        callback(maximized);
      } catch (error) {
        console.error("[corvane] listener for \"window-maximized\" threw", error);
      }
    });
  };
  window.addEventListener("resize", onResize);
  return () => {
    active = false;
    window.removeEventListener("resize", onResize);
  };
}
