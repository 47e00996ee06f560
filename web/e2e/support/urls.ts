import { inject } from "vitest";

/** The address of a built test page under web/e2e/pages/<name>/. */
export function pageUrl(name: string): string {
  return `${inject("pagesUrl")}${name}/`;
}

/** The address of the built app page, or "" when web/app/dist is not built. */
export function appUrl(): string {
  return inject("appUrl");
}
