import { shellBridgeGlobal } from "./shellGlobal";

/** Where the page runs: the platform kind, the layout family and the command modifier. */
export interface PlatformInfo {
  kind: "android" | "windows" | "other" | "web";
  isMobile: boolean;
  inShell: boolean;
  modKey: "Meta" | "Ctrl";
}

interface NavigatorLike {
  userAgent?: string;
  platform?: string;
  maxTouchPoints?: number;
}

/**
 * Works out the platform afresh from the browser's texts and from the bridge
 * object the native shell injects; inside the desktop shell the kind is
 * "windows", the kind that stands for the desktop program.
 */
export function detectPlatform(): PlatformInfo {
  const nav: NavigatorLike | undefined = typeof navigator !== "undefined" ? navigator : undefined;
  const userAgent = nav?.userAgent ?? "";
  const platform = nav?.platform ?? "";
  const touchPoints = nav?.maxTouchPoints ?? 0;
  const ua = userAgent.toLowerCase();
  const plat = platform.toLowerCase();

  const android = ua.includes("android");
  const iosFamily =
    ua.includes("iphone") || ua.includes("ipad") || ua.includes("ipod") || (plat.includes("mac") && touchPoints > 1);
  const appleKeyboard = !android && (iosFamily || plat.includes("mac") || ua.includes("macintosh"));
  const both = `${ua} ${plat}`;
  const windows = both.includes("windows") || both.includes("win32") || both.includes("win64");
  const inShell = shellBridgeGlobal() !== undefined;

  // The Linux desktop build stands in for the Windows program: inside the shell
  // it reports the desktop kind so every desktop behaviour applies. Only a shell
  // on an Apple device would be "other".
  const desktopKind = windows || !(appleKeyboard || iosFamily) ? "windows" : "other";
  const kind: PlatformInfo["kind"] = android ? "android" : inShell ? desktopKind : "web";
  return { kind, isMobile: android || iosFamily, inShell, modKey: appleKeyboard ? "Meta" : "Ctrl" };
}

/** Whether the page runs in the desktop shell, where the window controls work. */
export function isDesktopShell(info: PlatformInfo = detectPlatform()): boolean {
  return info.inShell && !info.isMobile;
}
