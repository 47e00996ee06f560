// A page that exposes the real back stack to browser tests, so they drive it
// through Chromium's own history.
import * as ui from "@corvane/ui";

declare global {
  interface Window {
    corvaneUi: typeof ui;
    /** What the test's close actions and root rules did, in order. */
    backLog: string[];
  }
}

window.corvaneUi = ui;
window.backLog = [];
document.body.dataset.ready = "true";
