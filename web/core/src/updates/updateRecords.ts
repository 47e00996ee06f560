/** The platform an update service serves. */
export type UpdatePlatform = "windows" | "android" | "other";

/** How a release is delivered. */
export type UpdatePayload =
  | { readonly kind: "windows"; readonly url: string; readonly signature: string }
  | { readonly kind: "android"; readonly url: string; readonly sha256: string; readonly size: number; readonly versionCode: number };

/** A release on the update host. */
export interface UpdateRelease {
  readonly version: string;
  readonly notes: string;
  readonly pubDate: string | null;
  readonly payload: UpdatePayload;
}

/** The updater's state on the native side. */
export interface UpdateStatus {
  readonly supported: boolean;
  readonly platform: UpdatePlatform;
  readonly currentVersion: string;
  readonly auto: boolean | null;
  readonly lastCheckMs: number | null;
  readonly host: string | null;
  readonly found: UpdateRelease | null;
}

/** The answer of a check. */
export type UpdateCheckResult =
  | { readonly result: "skipped"; readonly reason: "not-enabled" | "checked-recently" }
  | { readonly result: "upToDate"; readonly version: string }
  | { readonly result: "available"; readonly update: UpdateRelease };

/** How an installation ended when the program did not restart. */
export interface InstallResult {
  readonly state: "installerOpened" | "needsPermission";
}

/** Bytes of an installation's download so far; `total` is 0 when unknown. */
export interface UpdateProgress {
  readonly downloaded: number;
  readonly total: number;
}
