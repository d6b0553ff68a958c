# Calls the stubs must reject: each line below is one error mypy reports.
import velunor

velunor.check(110105)
velunor.is_valid("11010519491231002X", regions="loose")
velunor.make(2, sex="unknown")
bits: list[bool] = velunor.check_many([], reasons=True)
name: str = velunor.regions()[0].prefecture
velunor.make(1, seed="7")
velunor.make(1, kind="foreign-2017")
velunor.make(1, invalid=["checksum"])
miss: list[velunor.Made] = velunor.make(1, invalid="check", details=True)
velunor.Reason.CHECKSUM
rows: list[velunor.Made] = list(velunor.make_iter(3))
velunor.make_iter(3, details="yes")
velunor.validate(110105)
made: velunor.Made = velunor.validate("11010519491231002X")
velunor.InvalidChecksum("wrong check character").reasons
velunor.Masker("velunor.key", keep=["county"])
velunor.Masker("velunor.key").mask(110105)
masked: str = velunor.Masker("velunor.key").mask_many(["11010519491231002X"])
