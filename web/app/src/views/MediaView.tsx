import { getAppPlatform, useVaultVersion, type ViewProps } from "@corvane/core";
import { baseName, extName, fileCategory } from "@corvane/shared-types";
import { EmptyState, Icon, IconButton, Spinner } from "@corvane/ui";
import { useEffect, useState } from "react";
import { formatFileSize } from "../workspace/formatFileSize";

const PREVIEWABLE = new Set(["image", "audio", "video", "pdf"]);
const LARGE_ICON_SIZE = 56;
const NOT_AVAILABLE_TOOLTIP = "Opening files in other apps is not available in this build.";

type UrlState = { file: string; url: string | null; failed: boolean };

/** The file of a media tab, or null. */
function fileOf(state: ViewProps["state"]): string | null {
  return typeof state.file === "string" && state.file !== "" ? state.file : null;
}

/** A file that is not a note: images, sound, video and PDF shown in place; other files described. */
export function MediaView({ app, state }: ViewProps) {
  useVaultVersion(app);
  const file = fileOf(state);
  const category = file ? fileCategory(file) : "other";
  const previewable = PREVIEWABLE.has(category);
  const [resource, setResource] = useState<UrlState | null>(null);

  useEffect(() => {
    if (!file || !previewable) return;
    let current = true;
    setResource({ file, url: null, failed: false });
    app.vault.getResourceUrl(file).then(
      (url) => {
        if (current) setResource({ file, url, failed: false });
      },
      () => {
        if (current) setResource({ file, url: null, failed: true });
      },
    );
    return () => {
      current = false;
    };
  }, [app.vault, file, previewable]);

  const entry = file ? app.vault.getEntry(file) : undefined;
  const shown = resource && resource.file === file ? resource : null;
  const failed = shown?.failed === true;
  const markFailed = () => setResource((previous) => (previous && previous.file === file ? { ...previous, failed: true } : previous));

  if (!file || (!entry && !failed && !previewable)) {
    return <EmptyState className="sh-media__state" icon="file" title="File not found" description="This file is no longer in the vault." />;
  }
  if (failed) {
    return <EmptyState className="sh-media__state" icon="warning" title="Could not load this file" description="The file may have been moved or deleted." />;
  }
  const name = baseName(file);
  const size = entry ? formatFileSize(entry.size) : null;
  let body;
  if (previewable && !shown?.url) {
    body = <Spinner size={24} label="Loading file" />;
  } else if (category === "image") {
    body = <img className="sh-media__image" src={shown!.url!} alt={name} onError={markFailed} />;
  } else if (category === "pdf") {
    body = <iframe className="sh-media__pdf" src={shown!.url!} title={name} />;
  } else if (category === "audio") {
    body = (
      <div className="sh-media__audio">
        <Icon name="audio" size={LARGE_ICON_SIZE} weight="light" />
        <audio src={shown!.url!} controls onError={markFailed} />
      </div>
    );
  } else if (category === "video") {
    body = <video className="sh-media__video" src={shown!.url!} controls onError={markFailed} />;
  } else {
    const extension = extName(file);
    body = (
      <div className="sh-media__other">
        <Icon name="file" size={LARGE_ICON_SIZE} weight="light" />
        <div className="sh-media__name">{name}</div>
        <div className="sh-media__meta">{`${extension ? extension.toUpperCase() : "File"}${size ? ` - ${size}` : ""}`}</div>
        <p className="sh-media__note">Corvane cannot show this type of file.</p>
      </div>
    );
  }
  const canOpenExternally = getAppPlatform().openExternally !== null;
  return (
    <div className="sh-media" data-category={category}>
      <div className="sh-media__body">{body}</div>
      <footer className="sh-media__footer">
        <span className="sh-media__path" title={file}>
          {`${file}${size ? ` - ${size}` : ""}`}
        </span>
        <IconButton
          icon="external"
          size="sm"
          aria-label="Open in default app"
          tooltip={canOpenExternally ? "Open in default app" : NOT_AVAILABLE_TOOLTIP}
          disabled={!canOpenExternally}
        />
        {canOpenExternally ? null : <span className="sh-media__unavailable">Not available in this build</span>}
      </footer>
    </div>
  );
}
