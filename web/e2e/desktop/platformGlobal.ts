// Exposes the real platform layer and vault hosts to a page it is injected into
// (the desktop window, through WebDriver), so desktop tests drive them there.
import * as core from "@corvane/core";
import * as sharedTypes from "@corvane/shared-types";

const page = window as unknown as { corvanePlatform: typeof sharedTypes; corvaneCore: typeof core };
page.corvanePlatform = sharedTypes;
page.corvaneCore = core;
