declare const __CORVANE_VERSION__: string | undefined;
declare const __CORVANE_LICENCES__: readonly { name: string; licence: string }[] | undefined;

/** The application's version, recorded when the page is built. */
export const APP_VERSION: string = typeof __CORVANE_VERSION__ === "string" ? __CORVANE_VERSION__ : "0.2.0";

/** The open-source components the build uses, each with its licence, gathered when the page is built. */
export const LICENCES: readonly { name: string; licence: string }[] = typeof __CORVANE_LICENCES__ !== "undefined" ? __CORVANE_LICENCES__ : [];
