// A page that exposes the real platform layer and vault hosts to browser tests:
// the tests drive exactly the modules the app ships, in a real browser.
import * as core from "@corvane/core";
import * as sharedTypes from "@corvane/shared-types";

declare global {
  interface Window {
    corvane: { core: typeof core; sharedTypes: typeof sharedTypes };
  }
}

window.corvane = { core, sharedTypes };
document.body.dataset.ready = "true";
