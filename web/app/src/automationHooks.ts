import { getAppPlatform } from "@corvane/core";
import { currentToasts } from "@corvane/ui";
import { appStore } from "./boot/appStore";
import { appParsePool } from "./workers/noteParsePool";
import { appInflatePool } from "./workers/pieceInflatePool";

/**
 * Under WebDriver automation (the desktop end-to-end tests) the page offers its
 * application store, platform object and notices on `window.__corvaneAutomation`, so a
 * test can reach what no screen offers yet. A normal start never has it.
 */
export function installAutomationHooks(): void {
  if (typeof navigator === "undefined" || navigator.webdriver !== true) return;
  Object.defineProperty(window, "__corvaneAutomation", {
    value: Object.freeze({ appStore, platform: getAppPlatform, toasts: currentToasts, parsePool: appParsePool, inflatePool: appInflatePool }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
}
