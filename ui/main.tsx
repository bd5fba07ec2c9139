// Every sheet, in the cascade that styles.css decides.
import "kestro:font-faces.css";
import "./styles.css";
import { render } from "preact";
import { listenForFlush } from "./model/boardStore";
import { OverlayRoot } from "./views/OverlayRoot";

// Before anything else: the host may ask for the last save at any moment from now on.
listenForFlush();
render(<OverlayRoot />, document.getElementById("app")!);
