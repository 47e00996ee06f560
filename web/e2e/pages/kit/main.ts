// A page with the app's stylesheet (through the UI kit) and the platform
// attributes the app sets, for browser tests of the page's frame.
import { setPlatformAttributes } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import "@corvane/ui";

setPlatformAttributes({ platform: detectPlatform().kind, mobile: false });
document.body.dataset.ready = "true";
