// Runs web-half code in the real window's page. The page's policy forbids
// eval, so test code arrives as a WebDriver script: an async function body
// with `args` (the extra arguments) and the globals of `prelude` at hand.
import type { DesktopApp } from "./app";

/** The vault id the native side computes for a folder: FNV-1a (64 bit) of its path, case-sensitive on Linux. */
export function vaultIdFor(path: string): string {
  let hash = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(path, "utf8")) {
    hash ^= BigInt(byte);
    hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return "v" + hash.toString(16).padStart(16, "0");
}

/** What a failure in the page reports: the thrown value's name, code, message and path. */
export interface PageError {
  name?: string;
  code?: string;
  message?: string;
  path?: string;
}

/** The two ways a test calls into the page. */
export interface PageRunner {
  /** Runs `body` and answers its value (undefined comes back as null); a throw in the page rejects with `detail`. */
  inPage<T>(body: string, ...args: unknown[]): Promise<T>;
  /** Runs `body`, which must fail, and answers what it failed with. */
  refusal(body: string, ...args: unknown[]): Promise<PageError>;
}

/**
 * A runner for `app()`'s page. `prelude` declares the page globals every body
 * uses, e.g. `const P = window.corvanePlatform;`. `app` is a getter because
 * suites start their program in `beforeAll`.
 */
export function pageRunner(app: () => DesktopApp, prelude: string): PageRunner {
  async function inPage<T>(body: string, ...args: unknown[]): Promise<T> {
    const outcome = await app().executeAsync<{ ok: boolean; value?: T; error?: PageError }>(
      `
      const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      ${prelude}
      (async () => { ${body} })().then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (e) => done({ ok: false, error: { name: e && e.name, code: e && e.code, message: e && e.message, path: e && e.path } }),
      );
    `,
      ...args,
    );
    if (!outcome.ok) {
      throw Object.assign(new Error(`page call failed: ${JSON.stringify(outcome.error)}`), { detail: outcome.error });
    }
    return outcome.value as T;
  }

  async function refusal(body: string, ...args: unknown[]): Promise<PageError> {
    try {
      await inPage(body, ...args);
    } catch (error) {
      const detail = (error as { detail?: PageError }).detail;
      if (detail) return detail;
      throw error;
    }
    throw new Error("expected a refusal");
  }

  return { inPage, refusal };
}
