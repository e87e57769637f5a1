import { useState, type ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import { CalendarRange, LayoutDashboard, Upload, User, Users } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Separator } from "@/components/ui/separator";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "@/components/ui/sheet";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { searchDrivers } from "@/lib/driver-search";
import { driverDisplayName, formatNumber } from "@/lib/format";
import type { DriverSummary } from "@/lib/types";
import { cn } from "@/lib/utils";
import { useLayout } from "./context";

interface SidebarProps {
  drivers: DriverSummary[];
  /** The driver whose page is open, when known before the drivers are. */
  openDriver?: DriverSummary;
  cardNumber?: string;
  pathname: string;
  collapsed: boolean;
  mobile: boolean;
  mobileOpen: boolean;
  onMobileOpenChange: (open: boolean) => void;
  onToggle: () => void;
}

function AppIcon({ small }: { small: boolean }) {
  return (
    <div
      className={cn(
        "flex shrink-0 items-center justify-center rounded-lg bg-primary/15 text-primary ring-1 ring-primary/30",
        small ? "size-8" : "size-12",
      )}
      aria-hidden
    >
      <svg viewBox="0 0 24 24" className={small ? "size-5" : "size-7"} fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
        <circle cx="12" cy="13" r="8" />
        <path d="M12 13 16 9" />
        <path d="M9 2h6" />
        <path d="M4.5 13h1.5M18 13h1.5M12 6.5V5" />
      </svg>
    </div>
  );
}

function Entry({
  to,
  icon,
  label,
  detail,
  tooltip,
  active,
  collapsed,
}: {
  to: string;
  icon: ReactNode;
  label: string;
  /** A second, smaller line under the label, e.g. a card number. */
  detail?: string;
  tooltip?: string;
  active: boolean;
  collapsed: boolean;
}) {
  const link = (
    <Link
      to={to}
      data-active={active || undefined}
      aria-current={active ? "page" : undefined}
      className={cn(
        "flex h-8 w-full min-w-0 items-center gap-2 rounded-md px-2 text-sm text-sidebar-foreground/85 outline-none transition-colors hover:bg-sidebar-accent hover:text-sidebar-foreground focus-visible:ring-2 focus-visible:ring-ring [&>svg]:size-4 [&>svg]:shrink-0",
        active && "bg-sidebar-accent font-medium text-sidebar-foreground",
        detail !== undefined && !collapsed && "h-auto py-1",
        collapsed && "justify-center px-0",
      )}
    >
      {icon}
      {!collapsed && detail === undefined && <span className="truncate">{label}</span>}
      {!collapsed && detail !== undefined && (
        <span className="flex min-w-0 flex-col">
          <span className="truncate">{label}</span>
          <span className="truncate font-mono text-[11px] font-normal text-muted-foreground">{detail}</span>
        </span>
      )}
      {collapsed && <span className="sr-only">{label}</span>}
    </Link>
  );
  if (!collapsed) return link;
  return (
    <Tooltip>
      <TooltipTrigger asChild>{link}</TooltipTrigger>
      <TooltipContent side="right">{tooltip ?? label}</TooltipContent>
    </Tooltip>
  );
}

function Group({ label, collapsed, children }: { label: string; collapsed: boolean; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5 p-2">
      {!collapsed && (
        <div className="flex h-8 items-center truncate px-2 text-xs font-medium text-sidebar-foreground/60">{label}</div>
      )}
      <ul className="flex flex-col gap-0.5">{children}</ul>
    </div>
  );
}

function SidebarBody({
  drivers,
  openDriver,
  cardNumber,
  pathname,
  collapsed,
}: Pick<SidebarProps, "drivers" | "openDriver" | "cardNumber" | "pathname" | "collapsed">) {
  const { openFilePicker, importing } = useLayout();
  const current = !cardNumber
    ? undefined
    : openDriver?.cardNumber === cardNumber
      ? openDriver
      : drivers.find((d) => d.cardNumber === cardNumber);
  const base = current ? `/driver/${encodeURIComponent(current.cardNumber)}` : "";
  const decoded = safeDecode(pathname);
  return (
    <>
      <div className={cn("flex flex-col gap-3 p-3", collapsed && "items-center px-2")}>
        <div className="flex items-center gap-3">
          <AppIcon small={collapsed} />
          {!collapsed && (
            <div className="min-w-0">
              <div className="font-heading text-base font-semibold leading-tight">Kestrova</div>
              <div className="text-xs text-muted-foreground">Driver-card viewer</div>
            </div>
          )}
        </div>
        {!collapsed && (
          <Button size="sm" className="w-full" onClick={openFilePicker} disabled={importing}>
            <Upload />
            {importing ? "Importing…" : "Import .ddd file"}
          </Button>
        )}
      </div>
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto">
        <Group label="Library" collapsed={collapsed}>
          <li>
            <Entry to="/" icon={<Users />} label="Drivers" active={pathname === "/"} collapsed={collapsed} />
          </li>
        </Group>
        {current && (
          <>
            <Separator className="mx-auto w-[calc(100%-1rem)] bg-sidebar-border" />
            <Group label={driverDisplayName(current)} collapsed={collapsed}>
              <li>
                <Entry
                  to={base}
                  icon={<LayoutDashboard />}
                  label="Overview"
                  active={decoded === `/driver/${current.cardNumber}`}
                  collapsed={collapsed}
                />
              </li>
              <li>
                <Entry
                  to={`${base}/weeks`}
                  icon={<CalendarRange />}
                  label="Weeks"
                  tooltip="Weekly summary"
                  active={decoded.startsWith(`/driver/${current.cardNumber}/weeks`)}
                  collapsed={collapsed}
                />
              </li>
            </Group>
          </>
        )}
        {drivers.length > 0 && (
          <>
            <Separator className="mx-auto w-[calc(100%-1rem)] bg-sidebar-border" />
            <DriverFinder drivers={drivers} cardNumber={cardNumber} collapsed={collapsed} />
          </>
        )}
      </div>
      {!collapsed && (
        <div className="p-4 text-xs text-muted-foreground">
          Drop a <code className="rounded bg-muted px-1 py-0.5 font-mono text-[11px]">.ddd</code> file anywhere in the
          window to import.
        </div>
      )}
    </>
  );
}

/** How many drivers the sidebar lists: the most recently seen, or the first matches of a search. */
const LISTED_DRIVERS = 8;

/**
 * The most recently seen drivers and a search over all of them. A database
 * of thousands of drivers would make a list of every one too long to use
 * and slow to draw on every page.
 */
function DriverFinder({
  drivers,
  cardNumber,
  collapsed,
}: Pick<SidebarProps, "drivers" | "cardNumber" | "collapsed">) {
  const navigate = useNavigate();
  const [query, setQuery] = useState("");
  const searching = !collapsed && query.trim() !== "";
  const matches = searching ? searchDrivers(drivers, query) : drivers;
  const listed = matches.slice(0, LISTED_DRIVERS);
  const driverPath = (c: string) => `/driver/${encodeURIComponent(c)}`;
  return (
    <Group label={searching ? "Search results" : "Recent drivers"} collapsed={collapsed}>
      {!collapsed && (
        <li className="px-1 pb-1">
          <Input
            type="search"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              const first = listed[0];
              if (e.key === "Enter" && first) navigate(driverPath(first.cardNumber));
              if (e.key === "Escape") setQuery("");
            }}
            placeholder="Name or card number"
            aria-label="Search drivers"
            className="h-7 bg-background/40 text-xs"
          />
        </li>
      )}
      {listed.map((d) => (
        <li key={d.cardNumber}>
          <Entry
            to={driverPath(d.cardNumber)}
            icon={<User />}
            label={driverDisplayName(d)}
            detail={d.cardNumber}
            tooltip={`${driverDisplayName(d)} · ${d.cardNumber}`}
            active={d.cardNumber === cardNumber}
            collapsed={collapsed}
          />
        </li>
      ))}
      {searching && listed.length === 0 && (
        <li className="px-2 py-1 text-xs text-muted-foreground">No matching drivers</li>
      )}
      {searching && matches.length > listed.length && (
        <li className="px-2 py-1 text-xs text-muted-foreground">
          and {formatNumber(matches.length - listed.length)} more
        </li>
      )}
    </Group>
  );
}

function safeDecode(path: string): string {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

export function Sidebar(props: SidebarProps) {
  const { mobile, mobileOpen, onMobileOpenChange, collapsed, onToggle } = props;
  if (mobile) {
    return (
      <Sheet open={mobileOpen} onOpenChange={onMobileOpenChange}>
        <SheetContent className="w-72 text-sidebar-foreground">
          <SheetTitle className="sr-only">Sidebar</SheetTitle>
          <SheetDescription className="sr-only">Displays the mobile sidebar.</SheetDescription>
          <SidebarBody {...props} collapsed={false} />
        </SheetContent>
      </Sheet>
    );
  }
  return (
    // The aside stretches to the page's full height so its background runs
    // to the bottom of a long page (also in a full-page capture or print
    // preview); its contents stay in view while the page scrolls.
    <aside
      data-state={collapsed ? "collapsed" : "expanded"}
      className={cn(
        "no-print group/sidebar relative shrink-0 self-stretch border-r border-sidebar-border bg-sidebar text-sidebar-foreground transition-[width] duration-200",
        collapsed ? "w-12" : "w-64",
      )}
    >
      <div className="sticky top-0 flex h-screen flex-col">
        <SidebarBody {...props} />
      </div>
      <button
        type="button"
        tabIndex={-1}
        aria-label="Toggle Sidebar"
        title="Toggle Sidebar"
        onClick={onToggle}
        className="absolute inset-y-0 -right-2 z-20 w-4 cursor-ew-resize after:absolute after:inset-y-0 after:left-1/2 after:w-0.5 hover:after:bg-sidebar-border"
      />
    </aside>
  );
}
