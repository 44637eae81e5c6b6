"""The one error of the LAN fixture: it could not do what was asked, so the test fails."""


class LanError(RuntimeError):
    """The fixture could not do what was asked; the test must fail."""
