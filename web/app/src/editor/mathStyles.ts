// KaTeX's stylesheet and fonts, bundled with the page and served from its own
// origin. They load once, the first time a formula is drawn anywhere (live
// preview, reading view, hover preview); fonts follow as the formulas use them.

let loading: Promise<void> | null = null;
let ready = false;

/** Whether the math stylesheet is in the page. */
export function mathStylesReady(): boolean {
  return ready;
}

/** Loads the math stylesheet once; answers when it applies. A failed load may be tried again. */
export function loadMathStyles(): Promise<void> {
  loading ??= import("katex/dist/katex.min.css").then(
    () => {
      ready = true;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}
