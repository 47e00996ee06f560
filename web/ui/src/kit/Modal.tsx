import { useId, useRef, type HTMLAttributes, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";
import { useEscapeLayer } from "./escapeLayer";
import { useFocusTrap, type InitialFocus } from "./focusTrap";
import { IconButton } from "./IconButton";
import { useScrollLock } from "./scrollLock";

/** Modal widths: 420, 560, 720, 920 px or the whole window. */
export type ModalSize = "sm" | "md" | "lg" | "xl" | "full";
/** "dialog" always centred; "sheet" always a bottom sheet; "auto" a sheet on phones. */
export type ModalPresentation = "auto" | "dialog" | "sheet";

/** Props of `Modal`. */
export interface ModalProps extends Omit<HTMLAttributes<HTMLDivElement>, "title"> {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  description?: ReactNode;
  size?: ModalSize;
  presentation?: ModalPresentation;
  closeOnBackdrop?: boolean;
  closeOnEscape?: boolean;
  hideCloseButton?: boolean;
  initialFocus?: InitialFocus;
  footer?: ReactNode;
  bodyClassName?: string;
  children?: ReactNode;
}

/**
 * A modal dialog in the document body: Escape (newest layer only), the close
 * button and a click on the backdrop close it; focus stays inside and returns
 * to the opener; the body does not scroll behind it.
 */
export function Modal(props: ModalProps) {
  if (!props.open || typeof document === "undefined") return null;
  return <OpenModal {...props} />;
}

function OpenModal({
  onClose,
  title,
  description,
  size = "md",
  presentation = "auto",
  closeOnBackdrop = true,
  closeOnEscape = true,
  hideCloseButton = false,
  initialFocus,
  footer,
  bodyClassName,
  className,
  children,
  "aria-label": ariaLabel,
  ...rest
}: ModalProps) {
  const dialogRef = useRef<HTMLDivElement | null>(null);
  const pressStartedOnBackdrop = useRef(false);
  const titleId = useId();
  const descriptionId = useId();
  useEscapeLayer(true, () => {
    if (closeOnEscape) onClose();
  });
  useFocusTrap(dialogRef, true, { initialFocus });
  useScrollLock(true);

  const onBackdropDown = (event: MouseEvent<HTMLDivElement>) => {
    pressStartedOnBackdrop.current = event.target === event.currentTarget;
  };
  const onBackdropClick = (event: MouseEvent<HTMLDivElement>) => {
    const started = pressStartedOnBackdrop.current;
    pressStartedOnBackdrop.current = false;
    if (closeOnBackdrop && started && event.target === event.currentTarget) onClose();
  };

  return createPortal(
    <div className="cr-modal-backdrop" data-presentation={presentation} onMouseDown={onBackdropDown} onClick={onBackdropClick}>
      <div
        {...rest}
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-label={title ? undefined : ariaLabel}
        aria-labelledby={title ? titleId : undefined}
        aria-describedby={description ? descriptionId : undefined}
        className={cx("cr-modal", `cr-modal--${size}`, className)}
      >
        {presentation !== "dialog" ? <div className="cr-modal__grabber" aria-hidden="true" /> : null}
        {title || !hideCloseButton ? (
          <div className="cr-modal__header">
            {title ? (
              <h2 id={titleId} className="cr-modal__title">
                {title}
              </h2>
            ) : (
              <span className="cr-modal__title" />
            )}
            {hideCloseButton ? null : (
              <span data-cr-skip-autofocus="">
                <IconButton icon="x" size="sm" aria-label="Close" tooltip={false} className="cr-modal__close" onClick={onClose} />
              </span>
            )}
          </div>
        ) : null}
        {description ? (
          <p id={descriptionId} className="cr-modal__description">
            {description}
          </p>
        ) : null}
        <div className={cx("cr-modal__body", bodyClassName)}>{children}</div>
        {footer ? <div className="cr-modal__footer">{footer}</div> : null}
      </div>
    </div>,
    document.body,
  );
}
