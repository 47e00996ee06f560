// Exposes the real platform layer to a page it is injected into (the desktop
// window, through WebDriver), so desktop tests drive ShellVaultFs itself.
import * as sharedTypes from "@corvane/shared-types";

(window as unknown as { corvanePlatform: typeof sharedTypes }).corvanePlatform = sharedTypes;
