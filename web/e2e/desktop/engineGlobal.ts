// Exposes the real vault engine and the desktop vault back end to a page it is
// injected into (the desktop window, through WebDriver), so desktop tests can
// open an engine over a vault folder on disk and drive it there.
import * as sharedTypes from "@corvane/shared-types";
import * as vaultEngine from "@corvane/vault-engine";

const page = window as unknown as { corvanePlatform: typeof sharedTypes; corvaneEngine: typeof vaultEngine };
page.corvanePlatform = sharedTypes;
page.corvaneEngine = vaultEngine;
