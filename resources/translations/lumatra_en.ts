<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="status.ready">
        <source>Ready to mirror</source>
        <extracomment>Status: idle, a phone is remembered</extracomment>
        <translation>Ready to mirror</translation>
    </message>
    <message id="status.first_connection">
        <source>Pair your phone to get started.</source>
        <extracomment>Status: idle, no phone paired yet</extracomment>
        <translation>Pair your phone to get started.</translation>
    </message>
    <message id="status.finding">
        <source>Looking for your phone…</source>
        <extracomment>Status: searching for the remembered phone or the typed address</extracomment>
        <translation>Looking for your phone…</translation>
    </message>
    <message id="status.finding_pairing">
        <source>Looking for your phone's pairing service…</source>
        <extracomment>Status: searching the network for the phone's pairing service</extracomment>
        <translation>Looking for your phone's pairing service…</translation>
    </message>
    <message id="status.pairing">
        <source>Pairing…</source>
        <extracomment>Status: pairing with the typed code</extracomment>
        <translation>Pairing…</translation>
    </message>
    <message id="status.mirroring">
        <source>Mirroring</source>
        <extracomment>Status: the mirror window is open</extracomment>
        <translation>Mirroring</translation>
    </message>
    <message id="status.reconnecting">
        <source>Reconnecting…</source>
        <extracomment>Status: reopening the mirror after an interruption</extracomment>
        <translation>Reconnecting…</translation>
    </message>
    <message id="status.waiting_for_network">
        <source>Waiting for the network…</source>
        <extracomment>Status: the network is down; the mirror comes back with it</extracomment>
        <translation>Waiting for the network…</translation>
    </message>
    <message id="status.waiting_for_phone">
        <source>Waiting for your phone to come back…</source>
        <extracomment>Status: the phone dropped off; the mirror comes back with it</extracomment>
        <translation>Waiting for your phone to come back…</translation>
    </message>
    <message id="status.waiting_for_wake">
        <source>Paused while the computer sleeps</source>
        <extracomment>Status: the computer is going to sleep; the mirror is suspended</extracomment>
        <translation>Paused while the computer sleeps</translation>
    </message>
    <message id="status.working">
        <source>Working…</source>
        <extracomment>Spoken label of the busy indicator</extracomment>
        <translation>Working…</translation>
    </message>
    <message id="error.tools">
        <source>No mirror can open: adb or scrcpy is missing or too old. The connection window says how to get them.</source>
        <extracomment>Error: adb, scrcpy or scrcpy-server is missing from the application folder</extracomment>
        <translation>No mirror can open: adb or scrcpy is missing or too old. The connection window says how to get them.</translation>
    </message>
    <message id="error.adb">
        <source>adb didn't start or stopped responding. Try again.</source>
        <extracomment>Error: the private adb server did not start or answer</extracomment>
        <translation>adb didn't start or stopped responding. Try again.</translation>
    </message>
    <message id="error.no_device">
        <source>Phone not found. Check that it's on the same Wi-Fi network and that Wireless debugging is on.</source>
        <extracomment>Error: the remembered phone did not turn up</extracomment>
        <translation>Phone not found. Check that it's on the same Wi-Fi network and that Wireless debugging is on.</translation>
    </message>
    <message id="error.multiple_devices">
        <source>More than one phone is connected. Disconnect the others and try again.</source>
        <extracomment>Error: more than one phone is connected</extracomment>
        <translation>More than one phone is connected. Disconnect the others and try again.</translation>
    </message>
    <message id="error.wrong_device">
        <source>A different phone answered, not the one Lumatra remembers. Pair that phone to use it.</source>
        <extracomment>Error: only a phone other than the remembered one answered</extracomment>
        <translation>A different phone answered, not the one Lumatra remembers. Pair that phone to use it.</translation>
    </message>
    <message id="error.device_identity">
        <source>Lumatra can't tell which phone to open. Pair your phone again.</source>
        <extracomment>Error: nothing identifies the remembered phone; opens the pairing section</extracomment>
        <translation>Lumatra can't tell which phone to open. Pair your phone again.</translation>
    </message>
    <message id="error.code">
        <source>Enter the six-digit code shown on your phone.</source>
        <extracomment>Error: the pairing code is not six digits; also shown under the code field</extracomment>
        <translation>Enter the six-digit code shown on your phone.</translation>
    </message>
    <message id="error.address">
        <source>Enter an IP address and port, such as 192.168.1.20:37099.</source>
        <extracomment>Error: the typed address is not an IP address with a port</extracomment>
        <translation>Enter an IP address and port, such as 192.168.1.20:37099.</translation>
    </message>
    <message id="error.pairing_address">
        <source>Couldn't find the pairing service automatically. Enter the IP address and port shown in the phone's pairing dialog.</source>
        <extracomment>Error: no single pairing service was found; opens the pairing-address field</extracomment>
        <translation>Couldn't find the pairing service automatically. Enter the IP address and port shown in the phone's pairing dialog.</translation>
    </message>
    <message id="error.pair">
        <source>Pairing failed. Check the code and try again.</source>
        <extracomment>Error: pairing was refused, usually a wrong or expired code</extracomment>
        <translation>Pairing failed. Check the code and try again.</translation>
    </message>
    <message id="error.pair_unreachable">
        <source>Couldn't reach the phone to pair. Check that it's on the same network as this computer.</source>
        <extracomment>Error: the phone's pairing address could not be reached</extracomment>
        <translation>Couldn't reach the phone to pair. Check that it's on the same network as this computer.</translation>
    </message>
    <message id="error.pair_interrupted">
        <source>Pairing was interrupted. Keep the pairing dialog open on the phone and try again.</source>
        <extracomment>Error: the phone reset the pairing connection</extracomment>
        <translation>Pairing was interrupted. Keep the pairing dialog open on the phone and try again.</translation>
    </message>
    <message id="error.pair_reply">
        <source>The phone's reply was incomplete. Try pairing again.</source>
        <extracomment>Error: the phone's pairing reply was cut short</extracomment>
        <translation>The phone's reply was incomplete. Try pairing again.</translation>
    </message>
    <message id="error.pair_timeout">
        <source>The phone didn't answer in time. Try pairing again.</source>
        <extracomment>Error: the pairing command ran out of time</extracomment>
        <translation>The phone didn't answer in time. Try pairing again.</translation>
    </message>
    <message id="error.connect_address">
        <source>Paired, but the phone couldn't be reached. Enter the IP address and port shown under Wireless debugging.</source>
        <extracomment>Error: paired, but the phone was not found afterwards; opens the manual connection</extracomment>
        <translation>Paired, but the phone couldn't be reached. Enter the IP address and port shown under Wireless debugging.</translation>
    </message>
    <message id="error.connect">
        <source>Couldn't connect to that address. Check the IP address and port on the phone's Wireless debugging screen.</source>
        <extracomment>Error: adb could not connect to the typed address</extracomment>
        <translation>Couldn't connect to that address. Check the IP address and port on the phone's Wireless debugging screen.</translation>
    </message>
    <message id="error.mirror">
        <source>The mirror closed unexpectedly. See Diagnostics in the connection window.</source>
        <extracomment>Error: the mirror program ended abnormally; the reason is under Diagnostics</extracomment>
        <translation>The mirror closed unexpectedly. See Diagnostics in the connection window.</translation>
    </message>
    <message id="error.secondary_display">
        <source>No external display is connected. Connect one, or turn off Use External Display.</source>
        <extracomment>Error: the external display is preferred but none is attached</extracomment>
        <translation>No external display is connected. Connect one, or turn off Use External Display.</translation>
    </message>
    <message id="error.keyboard_settings">
        <source>Couldn't open the keyboard settings on the phone.</source>
        <extracomment>Error: the phone did not open its keyboard settings</extracomment>
        <translation>Couldn't open the keyboard settings on the phone.</translation>
    </message>
    <message id="diagnostic.heading">
        <source>Diagnostics</source>
        <extracomment>Title of the diagnostics section</extracomment>
        <translation>Diagnostics</translation>
    </message>
    <message id="diagnostic.copy">
        <source>Copy</source>
        <extracomment>Button: copies the diagnostics text</extracomment>
        <translation>Copy</translation>
    </message>
    <message id="diagnostic.exit_code">
        <source>Exit code:</source>
        <extracomment>Label before the exit status number in the diagnostics text</extracomment>
        <translation>Exit code:</translation>
    </message>
    <message id="diagnostic.disconnected">
        <source>The phone disconnected.</source>
        <extracomment>Why the mirror ended: the phone disconnected</extracomment>
        <translation>The phone disconnected.</translation>
    </message>
    <message id="diagnostic.version">
        <source>scrcpy and scrcpy-server are different versions.</source>
        <extracomment>Why the mirror ended: scrcpy reported a version mismatch</extracomment>
        <translation>scrcpy and scrcpy-server are different versions.</translation>
    </message>
    <message id="diagnostic.codec">
        <source>The video encoder or decoder failed.</source>
        <extracomment>Why the mirror ended: an encoder, decoder or codec problem</extracomment>
        <translation>The video encoder or decoder failed.</translation>
    </message>
    <message id="diagnostic.port">
        <source>A port scrcpy needs was in use or couldn't be opened.</source>
        <extracomment>Why the mirror ended: a port failed to bind or was in use</extracomment>
        <translation>A port scrcpy needs was in use or couldn't be opened.</translation>
    </message>
    <message id="diagnostic.adb">
        <source>adb or its connection to the phone failed.</source>
        <extracomment>Why the mirror ended: an adb or server-connection problem</extracomment>
        <translation>adb or its connection to the phone failed.</translation>
    </message>
    <message id="diagnostic.unknown">
        <source>The mirror ended for an unknown reason.</source>
        <extracomment>Why the mirror ended: none of the known causes</extracomment>
        <translation>The mirror ended for an unknown reason.</translation>
    </message>
    <message id="title">
        <source>Phone Mirroring</source>
        <extracomment>Heading of the connection window</extracomment>
        <translation>Phone Mirroring</translation>
    </message>
    <message id="shortcut.help">
        <source>Press Ctrl+Alt+Super+G anywhere to open or close the mirror.</source>
        <extracomment>Note: the global shortcut is registered</extracomment>
        <translation>Press Ctrl+Alt+Super+G anywhere to open or close the mirror.</translation>
    </message>
    <message id="shortcut.unavailable">
        <source>Ctrl+Alt+Super+G isn't available on this desktop. Use the tray menu, or bind “lumatra --open-mirror” to a key in your desktop's shortcut settings.</source>
        <extracomment>Note: the global shortcut could not be registered</extracomment>
        <translation>Ctrl+Alt+Super+G isn't available on this desktop. Use the tray menu, or bind “lumatra --open-mirror” to a key in your desktop's shortcut settings.</translation>
    </message>
    <message id="shortcut.unavailable.gnome">
        <source>Ctrl+Alt+Super+G isn't available here: to open or close the mirror with a key, add “lumatra --open-mirror” as a custom shortcut under Settings › Keyboard › View and Customize Shortcuts › Custom Shortcuts.</source>
        <extracomment>Note: no global shortcut on GNOME; names its keyboard settings</extracomment>
        <translation>Ctrl+Alt+Super+G isn't available here: to open or close the mirror with a key, add “lumatra --open-mirror” as a custom shortcut under Settings › Keyboard › View and Customize Shortcuts › Custom Shortcuts.</translation>
    </message>
    <message id="shortcut.unavailable.kde">
        <source>Ctrl+Alt+Super+G isn't available here: to open or close the mirror with a key, add “lumatra --open-mirror” as a custom shortcut under System Settings › Shortcuts › Custom Shortcuts.</source>
        <extracomment>Note: no global shortcut on KDE Plasma; names its shortcut settings</extracomment>
        <translation>Ctrl+Alt+Super+G isn't available here: to open or close the mirror with a key, add “lumatra --open-mirror” as a custom shortcut under System Settings › Shortcuts › Custom Shortcuts.</translation>
    </message>
    <message id="connect.local_network_help">
        <source>Make sure the phone and this computer are on the same network and that no firewall blocks local connections.</source>
        <extracomment>Hint while the phone is not found</extracomment>
        <translation>Make sure the phone and this computer are on the same network and that no firewall blocks local connections.</translation>
    </message>
    <message id="connect.heading">
        <source>Connect by Address</source>
        <extracomment>Title of the manual-connection section</extracomment>
        <translation>Connect by Address</translation>
    </message>
    <message id="connect.help">
        <source>For a phone that's already paired: enter the IP address and port shown on its Wireless debugging screen.</source>
        <extracomment>Explanation in the manual-connection section</extracomment>
        <translation>For a phone that's already paired: enter the IP address and port shown on its Wireless debugging screen.</translation>
    </message>
    <message id="connect.address">
        <source>IP address:port</source>
        <extracomment>Placeholder of the connection-address field</extracomment>
        <translation>IP address:port</translation>
    </message>
    <message id="pair.heading">
        <source>Pair a New Phone</source>
        <extracomment>Title of the pairing section</extracomment>
        <translation>Pair a New Phone</translation>
    </message>
    <message id="pair.help">
        <source>On the phone, open Settings › Developer options › Wireless debugging, tap Pair device with pairing code, and enter the six-digit code here.</source>
        <extracomment>Explanation at the top of the pairing section; names the phone's own menu items</extracomment>
        <translation>On the phone, open Settings › Developer options › Wireless debugging, tap Pair device with pairing code, and enter the six-digit code here.</translation>
    </message>
    <message id="pair.keep_open">
        <source>Keep the pairing dialog open on the phone until pairing finishes.</source>
        <extracomment>Small note under the pairing explanation</extracomment>
        <translation>Keep the pairing dialog open on the phone until pairing finishes.</translation>
    </message>
    <message id="pair.code">
        <source>Pairing code</source>
        <extracomment>Label and spoken label of the pairing-code field</extracomment>
        <translation>Pairing code</translation>
    </message>
    <message id="pair.manual">
        <source>Enter the Pairing Address</source>
        <extracomment>Title of the pairing-address subsection</extracomment>
        <translation>Enter the Pairing Address</translation>
    </message>
    <message id="pair.address_help">
        <source>If the phone isn't found automatically, enter the IP address and port shown under the pairing code on the phone.</source>
        <extracomment>Explanation in the pairing-address subsection</extracomment>
        <translation>If the phone isn't found automatically, enter the IP address and port shown under the pairing code on the phone.</translation>
    </message>
    <message id="pair.address">
        <source>IP address:port</source>
        <extracomment>Placeholder of the pairing-address field</extracomment>
        <translation>IP address:port</translation>
    </message>
    <message id="mirror.options">
        <source>Mirror Options</source>
        <extracomment>Title of the mirror options section</extracomment>
        <translation>Mirror Options</translation>
    </message>
    <message id="mirror.next_session">
        <source>Changes apply the next time the mirror opens.</source>
        <extracomment>Small note under the options title</extracomment>
        <translation>Changes apply the next time the mirror opens.</translation>
    </message>
    <message id="mirror.audio">
        <source>Play the phone's audio on this computer</source>
        <extracomment>Switch: forward the phone's audio</extracomment>
        <translation>Play the phone's audio on this computer</translation>
    </message>
    <message id="mirror.screen_off">
        <source>Turn off the phone's screen while mirroring</source>
        <extracomment>Switch: turn the phone's screen off while mirroring</extracomment>
        <translation>Turn off the phone's screen while mirroring</translation>
    </message>
    <message id="mirror.always_on_top">
        <source>Keep the mirror window on top</source>
        <extracomment>Switch: keep the mirror window above other windows</extracomment>
        <translation>Keep the mirror window on top</translation>
    </message>
    <message id="input.physical_keyboard">
        <source>Physical keyboard mode</source>
        <extracomment>Switch: present the computer's keyboard to the phone as a hardware keyboard</extracomment>
        <translation>Physical keyboard mode</translation>
    </message>
    <message id="input.standard_help">
        <source>Keys are sent as simulated input. No setup is needed, but some apps and key combinations may not respond.</source>
        <extracomment>Note while physical keyboard mode is off</extracomment>
        <translation>Keys are sent as simulated input. No setup is needed, but some apps and key combinations may not respond.</translation>
    </message>
    <message id="input.physical_help">
        <source>The phone sees this computer's keyboard as a hardware keyboard. Choose its layout in the phone's physical keyboard settings.</source>
        <extracomment>Note while physical keyboard mode is on</extracomment>
        <translation>The phone sees this computer's keyboard as a hardware keyboard. Choose its layout in the phone's physical keyboard settings.</translation>
    </message>
    <message id="input.open_settings">
        <source>Open Keyboard Settings on Phone</source>
        <extracomment>Button: opens the keyboard settings on the phone</extracomment>
        <translation>Open Keyboard Settings on Phone</translation>
    </message>
    <message id="display.recovery_help">
        <source>Waiting for the external display. Turn off Use External Display to mirror on this screen.</source>
        <extracomment>Menu note while the preferred external display is missing</extracomment>
        <translation>Waiting for the external display. Turn off Use External Display to mirror on this screen.</translation>
    </message>
    <message id="privacy.label">
        <source>Privacy</source>
        <extracomment>Title of the privacy section</extracomment>
        <translation>Privacy</translation>
    </message>
    <message id="language.menu">
        <source>Language</source>
        <extracomment>Title of the language submenu</extracomment>
        <translation>Language</translation>
    </message>
    <message id="action.open">
        <source>Open Mirror</source>
        <extracomment>Button and menu item: open the mirror</extracomment>
        <translation>Open Mirror</translation>
    </message>
    <message id="action.close">
        <source>Close Mirror</source>
        <extracomment>Button and menu item: close the open mirror</extracomment>
        <translation>Close Mirror</translation>
    </message>
    <message id="action.cancel">
        <source>Cancel</source>
        <extracomment>Button and menu item: cancel a pending or running attempt</extracomment>
        <translation>Cancel</translation>
    </message>
    <message id="action.connect">
        <source>Connect</source>
        <extracomment>Button: connect to the typed address</extracomment>
        <translation>Connect</translation>
    </message>
    <message id="action.pair">
        <source>Pair</source>
        <extracomment>Button: pair with the typed code</extracomment>
        <translation>Pair</translation>
    </message>
    <message id="action.connection_window">
        <source>Connection Window…</source>
        <extracomment>Menu item: shows the connection window</extracomment>
        <translation>Connection Window…</translation>
    </message>
    <message id="action.external_display">
        <source>Use External Display</source>
        <extracomment>Menu switch: put the mirror window on an external display</extracomment>
        <translation>Use External Display</translation>
    </message>
    <message id="action.start_at_login">
        <source>Start at Login</source>
        <extracomment>Menu switch: start Lumatra when the user logs in</extracomment>
        <translation>Start at Login</translation>
    </message>
    <message id="action.open_source">
        <source>Open-Source Notices</source>
        <extracomment>Menu item: shows the open-source notices in the file manager</extracomment>
        <translation>Open-Source Notices</translation>
    </message>
    <message id="action.quit">
        <source>Quit Lumatra</source>
        <extracomment>Menu item: quits the application</extracomment>
        <translation>Quit Lumatra</translation>
    </message>
    <message id="tray.missing">
        <source>No system tray: closing this window quits Lumatra. On GNOME, turn on the AppIndicator extension to keep Lumatra in the tray.</source>
        <extracomment>Connection window, top line while no system tray shows Lumatra: why closing quits, and what to do</extracomment>
        <translation>No system tray: closing this window quits Lumatra. On GNOME, turn on the AppIndicator extension to keep Lumatra in the tray.</translation>
    </message>
    <message id="tools.ready">
        <source>adb %1 and scrcpy %2 are ready.</source>
        <extracomment>Tools check: everything is usable. %1 = adb's version, %2 = scrcpy's version</extracomment>
        <translation>adb %1 and scrcpy %2 are ready.</translation>
    </message>
    <message id="tools.adb_missing">
        <source>adb is missing: put adb from Android platform-tools 30 or newer at %1, or build Lumatra with -DLUMATRA_ADB=/path/to/adb.</source>
        <extracomment>Tools check: no adb in the application folder. %1 = where adb belongs</extracomment>
        <translation>adb is missing: put adb from Android platform-tools 30 or newer at %1, or build Lumatra with -DLUMATRA_ADB=/path/to/adb.</translation>
    </message>
    <message id="tools.adb_broken">
        <source>adb at %1 does not run. Replace it with adb from Android platform-tools 30 or newer, or build Lumatra with -DLUMATRA_ADB=/path/to/adb.</source>
        <extracomment>Tools check: adb is there but does not run. %1 = its place</extracomment>
        <translation>adb at %1 does not run. Replace it with adb from Android platform-tools 30 or newer, or build Lumatra with -DLUMATRA_ADB=/path/to/adb.</translation>
    </message>
    <message id="tools.adb_old">
        <source>adb %1 cannot pair or find phones on the network (that needs version 30 or newer). Put adb from Android platform-tools at %2, or build Lumatra with -DLUMATRA_ADB=/path/to/adb.</source>
        <extracomment>Tools check: adb older than 30 (no pairing, no mDNS). %1 = its version, %2 = its place</extracomment>
        <translation>adb %1 cannot pair or find phones on the network (that needs version 30 or newer). Put adb from Android platform-tools at %2, or build Lumatra with -DLUMATRA_ADB=/path/to/adb.</translation>
    </message>
    <message id="tools.scrcpy_missing">
        <source>scrcpy is missing: put scrcpy 2.4 or newer at %1, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</source>
        <extracomment>Tools check: no scrcpy in the application folder. %1 = where scrcpy belongs</extracomment>
        <translation>scrcpy is missing: put scrcpy 2.4 or newer at %1, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</translation>
    </message>
    <message id="tools.scrcpy_broken">
        <source>scrcpy at %1 does not run. Replace it with scrcpy 2.4 or newer, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</source>
        <extracomment>Tools check: scrcpy is there but does not run. %1 = its place</extracomment>
        <translation>scrcpy at %1 does not run. Replace it with scrcpy 2.4 or newer, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</translation>
    </message>
    <message id="tools.scrcpy_old">
        <source>scrcpy %1 is too old to mirror (that needs 2.0 or newer, 2.4 for the physical keyboard). Put scrcpy 2.4 or newer at %2, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</source>
        <extracomment>Tools check: scrcpy older than 2.0 cannot mirror. %1 = its version, %2 = its place</extracomment>
        <translation>scrcpy %1 is too old to mirror (that needs 2.0 or newer, 2.4 for the physical keyboard). Put scrcpy 2.4 or newer at %2, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</translation>
    </message>
    <message id="tools.scrcpy_keyboard">
        <source>scrcpy %1 has no physical-keyboard mode (that needs 2.4 or newer). Put scrcpy 2.4 or newer at %2, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</source>
        <extracomment>Tools check: scrcpy 2.0 to 2.3 mirrors but has no physical-keyboard mode. %1 = its version, %2 = its place</extracomment>
        <translation>scrcpy %1 has no physical-keyboard mode (that needs 2.4 or newer). Put scrcpy 2.4 or newer at %2, or build Lumatra with -DLUMATRA_SCRCPY=/path/to/scrcpy.</translation>
    </message>
    <message id="tools.server_missing">
        <source>scrcpy-server is missing: put the scrcpy-server file of the same version as scrcpy at %1, or build Lumatra with -DLUMATRA_SCRCPY_SERVER=/path/to/scrcpy-server.</source>
        <extracomment>Tools check: no scrcpy-server file. %1 = where it belongs</extracomment>
        <translation>scrcpy-server is missing: put the scrcpy-server file of the same version as scrcpy at %1, or build Lumatra with -DLUMATRA_SCRCPY_SERVER=/path/to/scrcpy-server.</translation>
    </message>
    <message id="error.pairing_unsupported">
        <source>This adb cannot pair over Wi-Fi. The connection window says how to fix it.</source>
        <extracomment>Status: no phone paired yet and the bundled adb is too old to pair</extracomment>
        <translation>This adb cannot pair over Wi-Fi. The connection window says how to fix it.</translation>
    </message>
    <message id="pair.unavailable">
        <source>This adb cannot pair (that needs version 30 or newer). If the phone is already paired with this computer or listens for adb over TCP, connect to its address below instead.</source>
        <extracomment>Pairing section, when adb is too old to pair: offers the address connection below</extracomment>
        <translation>This adb cannot pair (that needs version 30 or newer). If the phone is already paired with this computer or listens for adb over TCP, connect to its address below instead.</translation>
    </message>
    <message id="input.keyboard_unavailable">
        <source>The physical keyboard needs scrcpy 2.4 or newer; the keyboard types through the phone's own input until then.</source>
        <extracomment>Note beside the disabled physical-keyboard switch when scrcpy is older than 2.4</extracomment>
        <translation>The physical keyboard needs scrcpy 2.4 or newer; the keyboard types through the phone's own input until then.</translation>
    </message>
    <message id="error.qr_timeout">
        <source>The phone did not scan the QR code in time. Show a new code and scan it again.</source>
        <extracomment>Status: the phone did not scan the pairing QR code within 2 minutes</extracomment>
        <translation>The phone did not scan the QR code in time. Show a new code and scan it again.</translation>
    </message>
    <message id="pair.with_code">
        <source>Pairing code</source>
        <extracomment>Pairing section: choice of pairing with the six-digit code</extracomment>
        <translation>Pairing code</translation>
    </message>
    <message id="pair.with_qr">
        <source>QR code</source>
        <extracomment>Pairing section: choice of pairing by scanning a QR code</extracomment>
        <translation>QR code</translation>
    </message>
    <message id="pair.qr_help">
        <source>On the phone, open Settings › Developer options › Wireless debugging, tap Pair device with QR code, and scan this code.</source>
        <extracomment>Explanation beside the pairing QR code; names the phone's own menu items</extracomment>
        <translation>On the phone, open Settings › Developer options › Wireless debugging, tap Pair device with QR code, and scan this code.</translation>
    </message>
    <message id="pair.qr_waiting">
        <source>Waiting for the phone to scan the code…</source>
        <extracomment>Under the pairing QR code while Lumatra waits for the phone to scan it</extracomment>
        <translation>Waiting for the phone to scan the code…</translation>
    </message>
    <message id="pair.qr_new">
        <source>New code</source>
        <extracomment>Button that makes a new pairing QR code</extracomment>
        <translation>New code</translation>
    </message>
    <message id="pair.qr_image">
        <source>QR code for pairing</source>
        <extracomment>Spoken label of the pairing QR code image</extracomment>
        <translation>QR code for pairing</translation>
    </message>
    <message id="settings.read_only">
        <source>Lumatra couldn't save its settings: the settings folder is read-only. Your choices last until Lumatra quits.</source>
        <extracomment>Status area: a setting could not be saved because the settings folder or disk is read-only</extracomment>
        <translation>Lumatra couldn't save its settings: the settings folder is read-only. Your choices last until Lumatra quits.</translation>
    </message>
    <message id="settings.no_space">
        <source>Lumatra couldn't save its settings: the disk is full. Your choices last until Lumatra quits.</source>
        <extracomment>Status area: a setting could not be saved because the disk is full</extracomment>
        <translation>Lumatra couldn't save its settings: the disk is full. Your choices last until Lumatra quits.</translation>
    </message>
    <message id="settings.not_saved">
        <source>Lumatra couldn't save its settings. Your choices last until Lumatra quits.</source>
        <extracomment>Status area: a setting could not be saved, for another reason</extracomment>
        <translation>Lumatra couldn't save its settings. Your choices last until Lumatra quits.</translation>
    </message>
    <message id="settings.unreadable">
        <source>Lumatra couldn't read its settings file and leaves it as it is, so nothing is saved. Your choices last until Lumatra quits.</source>
        <extracomment>Status area: the settings file could not be read nor set aside, so nothing is written to it</extracomment>
        <translation>Lumatra couldn't read its settings file and leaves it as it is, so nothing is saved. Your choices last until Lumatra quits.</translation>
    </message>
    <message id="settings.phone_not_saved">
        <source>The phone won't be remembered after Lumatra quits.</source>
        <extracomment>Added after a save failure while a phone is known: the phone is not stored</extracomment>
        <translation>The phone won't be remembered after Lumatra quits.</translation>
    </message>
    <message id="settings.set_aside">
        <source>Lumatra couldn't read its settings file. It kept it as Lumatra.conf.bad and started with new settings.</source>
        <extracomment>Status area: the settings file did not parse; it was renamed Lumatra.conf.bad and kept</extracomment>
        <translation>Lumatra couldn't read its settings file. It kept it as Lumatra.conf.bad and started with new settings.</translation>
    </message>
    <message id="autostart.read_only">
        <source>Couldn't change Start at Login: the autostart folder is read-only.</source>
        <extracomment>Menu line: the Start at Login entry could not be written, the folder is read-only</extracomment>
        <translation>Couldn't change Start at Login: the autostart folder is read-only.</translation>
    </message>
    <message id="autostart.no_space">
        <source>Couldn't change Start at Login: the disk is full.</source>
        <extracomment>Menu line: the Start at Login entry could not be written, the disk is full</extracomment>
        <translation>Couldn't change Start at Login: the disk is full.</translation>
    </message>
    <message id="autostart.not_saved">
        <source>Couldn't change Start at Login.</source>
        <extracomment>Menu line: the Start at Login entry could not be written, another reason</extracomment>
        <translation>Couldn't change Start at Login.</translation>
    </message>
    <message id="mirror.notifications">
        <source>Show desktop notifications</source>
        <extracomment>Switch: desktop notifications when the mirror is lost, back or stops, and when pairing succeeds</extracomment>
        <translation>Show desktop notifications</translation>
    </message>
    <message id="notify.lost">
        <source>%1 dropped off. Reconnecting…</source>
        <extracomment>Notification title: the mirror was lost and Lumatra is reconnecting; %1 is the phone's name</extracomment>
        <translation>%1 dropped off. Reconnecting…</translation>
    </message>
    <message id="notify.back">
        <source>%1 is back on screen.</source>
        <extracomment>Notification title: the mirror is back after a loss; %1 is the phone's name</extracomment>
        <translation>%1 is back on screen.</translation>
    </message>
    <message id="notify.stopped">
        <source>The mirror stopped.</source>
        <extracomment>Notification title: recovery gave up; the body is the status error</extracomment>
        <translation>The mirror stopped.</translation>
    </message>
    <message id="notify.paired">
        <source>%1 is paired.</source>
        <extracomment>Notification title: a pairing succeeded; %1 is the phone's name</extracomment>
        <translation>%1 is paired.</translation>
    </message>
    <message id="forget.action">
        <source>Forget This Phone…</source>
        <extracomment>Button in the window: forget the remembered phone</extracomment>
        <translation>Forget This Phone…</translation>
    </message>
    <message id="forget.question">
        <source>Forget %1?</source>
        <extracomment>Confirmation title before forgetting; %1 is the phone's name</extracomment>
        <translation>Forget %1?</translation>
    </message>
    <message id="forget.help">
        <source>Lumatra closes the mirror and forgets this phone. To mirror it again, pair it anew.</source>
        <extracomment>Confirmation text before forgetting the phone</extracomment>
        <translation>Lumatra closes the mirror and forgets this phone. To mirror it again, pair it anew.</translation>
    </message>
    <message id="forget.confirm">
        <source>Forget</source>
        <extracomment>Confirmation button that forgets the phone</extracomment>
        <translation>Forget</translation>
    </message>
    <message id="tools.adb_missing.package">
        <source>adb is missing (%1), so no mirror can open.</source>
        <extracomment>Tools check, installed Lumatra: no adb. %1 = where adb belongs</extracomment>
        <translation>adb is missing (%1), so no mirror can open.</translation>
    </message>
    <message id="tools.adb_broken.package">
        <source>adb at %1 does not run, so no mirror can open.</source>
        <extracomment>Tools check, installed Lumatra: adb does not run. %1 = its place</extracomment>
        <translation>adb at %1 does not run, so no mirror can open.</translation>
    </message>
    <message id="tools.adb_old.package">
        <source>adb %1 (%2) cannot pair or find phones on the network (that needs version 30 or newer); it can still connect to a typed address.</source>
        <extracomment>Tools check, installed Lumatra: adb older than 30. %1 = its version, %2 = its place</extracomment>
        <translation>adb %1 (%2) cannot pair or find phones on the network (that needs version 30 or newer); it can still connect to a typed address.</translation>
    </message>
    <message id="tools.scrcpy_missing.package">
        <source>scrcpy is missing (%1), so no mirror can open.</source>
        <extracomment>Tools check, installed Lumatra: no scrcpy. %1 = where scrcpy belongs</extracomment>
        <translation>scrcpy is missing (%1), so no mirror can open.</translation>
    </message>
    <message id="tools.scrcpy_broken.package">
        <source>scrcpy at %1 does not run, so no mirror can open.</source>
        <extracomment>Tools check, installed Lumatra: scrcpy does not run. %1 = its place</extracomment>
        <translation>scrcpy at %1 does not run, so no mirror can open.</translation>
    </message>
    <message id="tools.scrcpy_old.package">
        <source>scrcpy %1 (%2) is too old to mirror (that needs 2.0 or newer, 2.4 for the physical keyboard).</source>
        <extracomment>Tools check, installed Lumatra: scrcpy older than 2.0. %1 = its version, %2 = its place</extracomment>
        <translation>scrcpy %1 (%2) is too old to mirror (that needs 2.0 or newer, 2.4 for the physical keyboard).</translation>
    </message>
    <message id="tools.scrcpy_keyboard.package">
        <source>scrcpy %1 (%2) has no physical-keyboard mode (that needs 2.4 or newer).</source>
        <extracomment>Tools check, installed Lumatra: scrcpy 2.0 to 2.3. %1 = its version, %2 = its place</extracomment>
        <translation>scrcpy %1 (%2) has no physical-keyboard mode (that needs 2.4 or newer).</translation>
    </message>
    <message id="tools.server_missing.package">
        <source>scrcpy-server is missing (%1), so no mirror can open.</source>
        <extracomment>Tools check, installed Lumatra: no scrcpy-server. %1 = where it belongs</extracomment>
        <translation>scrcpy-server is missing (%1), so no mirror can open.</translation>
    </message>
    <message id="tools.advice.get">
        <source>Choose “Get scrcpy” to download scrcpy 3.3.4 with a matching adb into your tools folder, or run lumatra --install-tools.</source>
        <extracomment>Tools check: what the user can do. The button is tools.get</extracomment>
        <translation>Choose “Get scrcpy” to download scrcpy 3.3.4 with a matching adb into your tools folder, or run lumatra --install-tools.</translation>
    </message>
    <message id="tools.advice.backports_adb">
        <source>Or, on Debian 12, take adb 34 from backports, which pairs: sudo apt install -t bookworm-backports adb (with bookworm-backports in your apt sources).</source>
        <extracomment>Tools check on Debian 12: the packaged alternative for pairing</extracomment>
        <translation>Or, on Debian 12, take adb 34 from backports, which pairs: sudo apt install -t bookworm-backports adb (with bookworm-backports in your apt sources).</translation>
    </message>
    <message id="tools.advice.apt_scrcpy">
        <source>Or install the system's scrcpy, which Lumatra uses: sudo apt install scrcpy</source>
        <extracomment>Tools check: Lumatra links the system's scrcpy, which is not installed</extracomment>
        <translation>Or install the system's scrcpy, which Lumatra uses: sudo apt install scrcpy</translation>
    </message>
    <message id="tools.advice.apt_scrcpy_backports">
        <source>Or install Debian's scrcpy, which Lumatra uses: sudo apt install -t trixie-backports scrcpy (with trixie-backports contrib in your apt sources).</source>
        <extracomment>Tools check on Debian 13: Lumatra links Debian's scrcpy, which is in trixie-backports</extracomment>
        <translation>Or install Debian's scrcpy, which Lumatra uses: sudo apt install -t trixie-backports scrcpy (with trixie-backports contrib in your apt sources).</translation>
    </message>
    <message id="tools.place.application">
        <source>Tools in use: Lumatra's own folder, %1.</source>
        <extracomment>Tools check: the tools in use are the application folder's. %1 = the folder</extracomment>
        <translation>Tools in use: Lumatra's own folder, %1.</translation>
    </message>
    <message id="tools.place.user">
        <source>Tools in use: your tools folder, %1.</source>
        <extracomment>Tools in use: the user's tools folder. %1 = the folder</extracomment>
        <translation>Tools in use: your tools folder, %1.</translation>
    </message>
    <message id="tools.get">
        <source>Get scrcpy</source>
        <extracomment>Button: download scrcpy (with adb) into the user's tools folder</extracomment>
        <translation>Get scrcpy</translation>
    </message>
    <message id="tools.get_cancel">
        <source>Cancel</source>
        <extracomment>Button: stop the running download of the tools</extracomment>
        <translation>Cancel</translation>
    </message>
    <message id="install.progress">
        <source>Downloading scrcpy %1: %2 of %3 (%4%)</source>
        <extracomment>Download progress. %1 = scrcpy's version, %2 = received, %3 = total, %4 = percent</extracomment>
        <translation>Downloading scrcpy %1: %2 of %3 (%4%)</translation>
    </message>
    <message id="install.progress_unknown">
        <source>Downloading scrcpy %1: %2</source>
        <extracomment>Download progress, size not known yet. %1 = scrcpy's version, %2 = received</extracomment>
        <translation>Downloading scrcpy %1: %2</translation>
    </message>
    <message id="install.installed">
        <source>scrcpy %1 and its adb are installed in %2.</source>
        <extracomment>Terminal: the tools are in place. %1 = scrcpy's version, %2 = the folder</extracomment>
        <translation>scrcpy %1 and its adb are installed in %2.</translation>
    </message>
    <message id="install.failed.offline">
        <source>Couldn't reach the download server. Check the network connection and try again.</source>
        <extracomment>Download failed: no network</extracomment>
        <translation>Couldn't reach the download server. Check the network connection and try again.</translation>
    </message>
    <message id="install.failed.refused">
        <source>The download server refused the connection. Try again later, or check the proxy settings.</source>
        <extracomment>Download failed: connection refused</extracomment>
        <translation>The download server refused the connection. Try again later, or check the proxy settings.</translation>
    </message>
    <message id="install.failed.host_not_found">
        <source>Couldn't find the download server (github.com). Check the network and its DNS settings, and try again.</source>
        <extracomment>Download failed: the server's name did not resolve</extracomment>
        <translation>Couldn't find the download server (github.com). Check the network and its DNS settings, and try again.</translation>
    </message>
    <message id="install.failed.timed_out">
        <source>The download server stopped answering. Try again later.</source>
        <extracomment>Download failed: the server stopped answering</extracomment>
        <translation>The download server stopped answering. Try again later.</translation>
    </message>
    <message id="install.failed.secure_channel">
        <source>Couldn't make a secure connection to the download server. Check the computer's date and time and its certificates (ca-certificates), and try again.</source>
        <extracomment>Download failed: TLS or certificate problem</extracomment>
        <translation>Couldn't make a secure connection to the download server. Check the computer's date and time and its certificates (ca-certificates), and try again.</translation>
    </message>
    <message id="install.failed.http_status">
        <source>The download server answered with error %1. Try again later.</source>
        <extracomment>Download failed: HTTP error. %1 = the status code</extracomment>
        <translation>The download server answered with error %1. Try again later.</translation>
    </message>
    <message id="install.failed.redirect_loop">
        <source>The download server kept redirecting the request. Try again later.</source>
        <extracomment>Download failed: too many or unsafe redirects</extracomment>
        <translation>The download server kept redirecting the request. Try again later.</translation>
    </message>
    <message id="install.failed.truncated">
        <source>The download ended early. Try again.</source>
        <extracomment>Download failed: the body ended early</extracomment>
        <translation>The download ended early. Try again.</translation>
    </message>
    <message id="install.failed.oversized">
        <source>The download is larger than the scrcpy release can be, so it was refused. Try again later.</source>
        <extracomment>Download failed: larger than the release can be</extracomment>
        <translation>The download is larger than the scrcpy release can be, so it was refused. Try again later.</translation>
    </message>
    <message id="install.failed.checksum">
        <source>The download is not the published scrcpy release (its checksum differs), so nothing was installed. Try again later.</source>
        <extracomment>Download failed: SHA-256 differs from the published one</extracomment>
        <translation>The download is not the published scrcpy release (its checksum differs), so nothing was installed. Try again later.</translation>
    </message>
    <message id="install.failed.disk_full">
        <source>There is not enough free disk space for the tools (about 40 MB). Free some space and try again.</source>
        <extracomment>Getting the tools failed: no space left</extracomment>
        <translation>There is not enough free disk space for the tools (about 40 MB). Free some space and try again.</translation>
    </message>
    <message id="install.failed.write_failed">
        <source>Couldn't write to your tools folder. Check the permissions of ~/.local/share/Lumatra and try again.</source>
        <extracomment>Getting the tools failed: the folder could not be written</extracomment>
        <translation>Couldn't write to your tools folder. Check the permissions of ~/.local/share/Lumatra and try again.</translation>
    </message>
    <message id="install.failed.bad_archive">
        <source>The download is not a readable archive. Try again.</source>
        <extracomment>Getting the tools failed: not a readable archive</extracomment>
        <translation>The download is not a readable archive. Try again.</translation>
    </message>
    <message id="install.failed.unsafe_member">
        <source>The download holds a file that would land outside its folder (%1), so nothing was installed.</source>
        <extracomment>Getting the tools failed: a member would land outside its folder. %1 = its name</extracomment>
        <translation>The download holds a file that would land outside its folder (%1), so nothing was installed.</translation>
    </message>
    <message id="install.failed.incomplete">
        <source>The download lacks %1, so nothing was installed. Try again later.</source>
        <extracomment>Getting the tools failed: an expected file is missing. %1 = its name</extracomment>
        <translation>The download lacks %1, so nothing was installed. Try again later.</translation>
    </message>
    <message id="install.failed.busy">
        <source>Another download of the tools is under way. Wait for it to finish, then try again.</source>
        <extracomment>Getting the tools failed: another download runs</extracomment>
        <translation>Another download of the tools is under way. Wait for it to finish, then try again.</translation>
    </message>
    <message id="install.failed.unavailable">
        <source>Lumatra's download helper is missing or stopped unexpectedly. See journalctl -t lumatra, and try again.</source>
        <extracomment>Getting the tools failed: the helper is missing or stopped</extracomment>
        <translation>Lumatra's download helper is missing or stopped unexpectedly. See journalctl -t lumatra, and try again.</translation>
    </message>
    <message id="install.cancelled">
        <source>Cancelled: the tools are as they were.</source>
        <extracomment>Terminal: the download was cancelled</extracomment>
        <translation>Cancelled: the tools are as they were.</translation>
    </message>
</context>
</TS>
