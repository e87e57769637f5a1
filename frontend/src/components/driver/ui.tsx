// Small building blocks of the driver pages, styled by driver.css.
import type { ReactNode } from "react";
import "./driver.css";

export function Card(props: {
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  children?: ReactNode;
  flush?: boolean;
  className?: string;
  footer?: ReactNode;
}) {
  const hasHeader = props.title !== undefined || props.description !== undefined || props.action !== undefined;
  return (
    <section className={`kd-card ${props.className ?? ""}`}>
      {hasHeader && (
        <header className="kd-card-header">
          <div className="kd-card-heading">
            {props.title !== undefined && <h2 className="kd-card-title">{props.title}</h2>}
            {props.description !== undefined && <p className="kd-card-desc">{props.description}</p>}
          </div>
          {props.action !== undefined && <div className="kd-card-action">{props.action}</div>}
        </header>
      )}
      {props.children !== undefined && <div className={props.flush ? "kd-card-body-flush" : "kd-card-body"}>{props.children}</div>}
      {props.footer !== undefined && <div className="kd-card-footer">{props.footer}</div>}
    </section>
  );
}

export type BadgeTone = "default" | "secondary" | "outline" | "destructive" | "success" | "warning" | "muted";

export function Badge({ tone = "default", children, title }: { tone?: BadgeTone; children: ReactNode; title?: string }) {
  return (
    <span className={`kd-badge kd-badge-${tone}`} title={title}>
      {children}
    </span>
  );
}

export function Notice(props: {
  tone?: "default" | "success" | "destructive" | "warning";
  icon?: ReactNode;
  title: ReactNode;
  children?: ReactNode;
  aside?: ReactNode;
}) {
  return (
    <div className={`kd-notice kd-notice-${props.tone ?? "default"}`} role={props.tone === "destructive" ? "alert" : "status"}>
      {props.icon && <span className="kd-notice-icon">{props.icon}</span>}
      <div className="kd-notice-main">
        <div className="kd-notice-titlerow">
          <div className="kd-notice-title">{props.title}</div>
          {props.aside}
        </div>
        {props.children !== undefined && <div className="kd-notice-text">{props.children}</div>}
      </div>
    </div>
  );
}

export function SectionLabel({ children }: { children: ReactNode }) {
  return <h3 className="kd-section-label">{children}</h3>;
}
